#include "autoconfig.h"
#include "contextrig.h"
#include "pageview.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

namespace tocksmith::test {
namespace {

const QString kBefore =
    QStringLiteral("Before Continuing, Please Verify That Your Modem Is Connected And Powered On.");
const QString kNoModem = QStringLiteral("Unable To Find Modem, Check Connections.");
const QString kMustSelect = QStringLiteral("Must select a Comm Port between 1 and 4");
const QStringList kAllSpeeds{QStringLiteral("9600,n,8,1"), QStringLiteral("2400,n,8,1"),
                             QStringLiteral("1200,n,8,1")};
// What a modem that accepts everything gets, with the built-in initString,
// which is the list's first too and is tried, and listed, once.
// clang-format off
const QStringList kFirstNine{
    QStringLiteral("AT&F2L0"),
    QStringLiteral("AT&F0&K0N1B1S37=5"), QStringLiteral("AT&F&C1&D2&Q0&K4"),
    QStringLiteral("AT&F&C1&D2&Q6S37=5N0"), QStringLiteral("AT&FE0&H0&I0&K0&M0&B0"),
    QStringLiteral("AT&F&C1&D2"), QStringLiteral("ATQ0K0%C0"), QStringLiteral("AT&F"), QStringLiteral("ATZ"),
};
// clang-format on

// A modem on port 2 that echoes a string together with its answer.
class AutoConfigTest : public ::testing::Test, public ContextRig {
protected:
    AutoConfigTest()
    {
        modem.portNumber = 2;
        modem.echoWithReply = true;
    }

    // The run left the page usable: buttons back, pointer normal, no port open.
    void expectRestored() const
    {
        EXPECT_EQ(page.buttons, (QList<bool>{false, true}));
        EXPECT_EQ(page.busy, (QList<bool>{true, false}));
        EXPECT_FALSE(port.portOpen());
    }

    // "settings|string" for every string other than the "AT" probe.
    QStringList strings() const
    {
        QStringList out;
        for (qsizetype i = 0; i < modem.commands.size(); ++i) {
            if (modem.commands[i] != "AT")
                out << modem.commandSettings[i] + QLatin1Char('|') + QString::fromLatin1(modem.commands[i]);
        }
        return out;
    }
    QStringList stringsSent() const
    {
        QStringList out;
        for (const QString &s : strings())
            out << s.section(QLatin1Char('|'), 1);
        return out;
    }

    // The page's view; the context keeps the rig's.
    PageView page;
    AutoConfig config{ctx, page};
};

TEST_F(AutoConfigTest, ModemOnPort2ListsAllSpeedsAndStopsAfterNinthAcceptedString)
{
    page.onMessage = [this](const QString &) {
        // The first message comes before the pointer and buttons change.
        EXPECT_TRUE(page.busy.isEmpty());
        EXPECT_TRUE(page.buttons.isEmpty());
    };
    config.run();

    EXPECT_EQ(page.messages, QStringList{kBefore});
    EXPECT_EQ(page.speedList, kAllSpeeds);
    EXPECT_EQ(page.startPort, QStringLiteral("2"));
    EXPECT_EQ(config.foundPort(), 2);
    // Every string went out at the first speed listed, in table order, and
    // the run stopped once the list held nine: "AT&F1S7=90S95=47" and later
    // never went.
    for (const QString &s : strings())
        EXPECT_TRUE(s.startsWith(QStringLiteral("9600,n,8,1|"))) << s.toStdString();
    EXPECT_EQ(stringsSent(), kFirstNine);
    EXPECT_EQ(page.stringList, kFirstNine);
    EXPECT_EQ(page.speedSelected, 0);
    EXPECT_EQ(page.stringSelected, 0);
    EXPECT_EQ(page.progress, QStringLiteral("Testing Complete"));
    EXPECT_EQ(config.pendingValues(), True);
    expectRestored();
    // Strings are sent on XON/XOFF after a pause, and each ends with CR.
    EXPECT_TRUE(port.written.contains("AT&F0&K0N1B1S37=5\r"));
    EXPECT_EQ(port.handshaking(), 1);
}

TEST_F(AutoConfigTest, FirstStringIsTheCurrentInitStringNotTheBox)
{
    ctx.modemSettings.initString = QStringLiteral("ATX3");
    page.initString = QStringLiteral("AT&F9");
    modem.refuses = [](const QByteArray &line) { return line != "AT"; };
    config.run();
    ASSERT_EQ(stringsSent().size(), 14);
    EXPECT_EQ(stringsSent().first(), QStringLiteral("ATX3"));
    EXPECT_EQ(stringsSent().last(), QStringLiteral("AT&F0&K0N1B1S37=5&C1&D2X4"));
    // Nothing accepted: no entries, nothing pending, nothing selected.
    EXPECT_TRUE(page.stringList.isEmpty());
    EXPECT_EQ(page.stringSelected, -1);
    EXPECT_EQ(config.pendingValues(), False);
    EXPECT_EQ(page.progress, QStringLiteral("Testing Complete"));
    expectRestored();
}

TEST_F(AutoConfigTest, StringsTheModemRefusesAreLeftOut)
{
    modem.refuses = [](const QByteArray &line) { return line != "AT" && !line.contains("&C1"); };
    config.run();
    // The current string, then the list's others.
    EXPECT_EQ(stringsSent().size(), 13);
    EXPECT_EQ(page.stringList,
              (QStringList{QStringLiteral("AT&F&C1&D2&Q0&K4"), QStringLiteral("AT&F&C1&D2&Q6S37=5N0"),
                           QStringLiteral("AT&F&C1&D2"), QStringLiteral("AT&FE1L1V1&C1&D2S0=0S7=90"),
                           QStringLiteral("AT&F&C1&D2S95=2"), QStringLiteral("AT&F0&K0N1B1S37=5&C1&D2X4")}));
    EXPECT_EQ(page.stringSelected, 0);
}

struct SpeedCase {
    const char *name;
    QStringList answeredAt;
    QStringList listed;
    QString stringsAt; // empty: the run ends before the strings
};

void PrintTo(const SpeedCase &c, std::ostream *os)
{
    *os << c.name;
}

class AutoConfigSpeeds : public AutoConfigTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(AutoConfigSpeeds, TheLastSpeedDecidesAndStringsUseTheFirstListed)
{
    const SpeedCase &c = GetParam();
    modem.speeds = std::set<QString>(c.answeredAt.begin(), c.answeredAt.end());
    config.run();

    EXPECT_EQ(page.speedList, c.listed);
    if (c.stringsAt.isEmpty()) {
        EXPECT_EQ(page.messages, (QStringList{kBefore, kNoModem}));
        EXPECT_TRUE(strings().isEmpty());
        EXPECT_EQ(page.progress, QStringLiteral("Testing Complete"));
        EXPECT_EQ(page.speedSelected, -1);
    } else {
        EXPECT_EQ(page.messages, QStringList{kBefore});
        ASSERT_FALSE(strings().isEmpty());
        for (const QString &s : strings())
            EXPECT_TRUE(s.startsWith(c.stringsAt + QLatin1Char('|'))) << s.toStdString();
        EXPECT_EQ(page.stringList, kFirstNine);
    }
    expectRestored();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoConfigSpeeds,
    ::testing::Values(
        SpeedCase{"Only1200", {QStringLiteral("1200,n,8,1")}, {QStringLiteral("1200,n,8,1")},
                  QStringLiteral("1200,n,8,1")},
        SpeedCase{"Not1200", {QStringLiteral("9600,n,8,1"), QStringLiteral("2400,n,8,1")},
                  {QStringLiteral("9600,n,8,1"), QStringLiteral("2400,n,8,1")}, {}},
        SpeedCase{"Nowhere", {}, {}, {}},
        SpeedCase{"Only2400And1200", {QStringLiteral("2400,n,8,1"), QStringLiteral("1200,n,8,1")},
                  {QStringLiteral("2400,n,8,1"), QStringLiteral("1200,n,8,1")},
                  QStringLiteral("2400,n,8,1")}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

struct ForcedCase {
    const char *name;
    QString text;
    bool refused;
    int firstProbe; // first port opened
};

void PrintTo(const ForcedCase &c, std::ostream *os)
{
    *os << c.name;
}

class AutoConfigForced : public AutoConfigTest, public ::testing::WithParamInterface<ForcedCase> {};

TEST_P(AutoConfigForced, ForcedStartingPort)
{
    const ForcedCase &c = GetParam();
    page.force = true;
    page.startPort = c.text;
    modem.portNumber = 4;
    config.run();

    if (c.refused) {
        EXPECT_EQ(page.messages, (QStringList{kBefore, kMustSelect}));
        EXPECT_TRUE(port.log.filter(QStringLiteral(" open ")).isEmpty());
        EXPECT_TRUE(page.speedList.isEmpty());
    } else {
        const QStringList opens = port.log.filter(QStringLiteral(" open "));
        ASSERT_FALSE(opens.isEmpty());
        EXPECT_TRUE(opens.first().endsWith(QStringLiteral("open ") + QString::number(c.firstProbe)))
            << opens.first().toStdString();
        EXPECT_EQ(page.speedList, kAllSpeeds);
        EXPECT_EQ(page.startPort, QStringLiteral("4"));
    }
    expectRestored();
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoConfigForced,
                         ::testing::Values(ForcedCase{"Empty", QString(), true, 0},
                                           ForcedCase{"Zero", QStringLiteral("0"), true, 0},
                                           ForcedCase{"Five", QStringLiteral("5"), true, 0},
                                           ForcedCase{"Three", QStringLiteral("3"), false, 3},
                                           ForcedCase{"Blanks", QStringLiteral(" 2 "), false, 2},
                                           ForcedCase{"NotANumber", QStringLiteral("x"), false, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AutoConfigTest, ForcedSearchFindingAPortAbove4IsRefusedAtTheNextSpeed)
{
    page.force = true;
    page.startPort = QStringLiteral("3");
    modem.portNumber = 6;
    config.run();
    EXPECT_EQ(page.speedList, QStringList{QStringLiteral("9600,n,8,1")});
    EXPECT_EQ(page.startPort, QStringLiteral("6"));
    EXPECT_EQ(page.messages, (QStringList{kBefore, kMustSelect}));
    expectRestored();
    // Apply offers Auto for a port above 4.
    page.speedSelected = 0;
    page.stringList = QStringList{QStringLiteral("ATZ")};
    page.stringSelected = 0;
    config.apply();
    EXPECT_EQ(page.portOption, 0);
}

TEST_F(AutoConfigTest, SecondRunAppendsAndStopsAtItsFirstAcceptedString)
{
    config.run();
    ASSERT_EQ(page.stringList.size(), 9);
    modem.commands.clear();
    modem.commandSettings.clear();
    page.messages.clear();
    page.speedSelected = 2; // the user's choice does not change which speed is used
    config.run();

    EXPECT_EQ(page.speedList, kAllSpeeds + kAllSpeeds);
    EXPECT_EQ(stringsSent(), QStringList{QStringLiteral("AT&F2L0")});
    EXPECT_EQ(page.stringList.size(), 10);
    EXPECT_EQ(page.speedSelected, 0);
}

TEST_F(AutoConfigTest, ModemLostDuringStringsKeepsWhatWasAccepted)
{
    modem.onCommand = [this](const QByteArray &) {
        if (strings().size() == 3)
            modem.portNumber = 0; // answers nowhere from now on
    };
    config.run();
    EXPECT_EQ(page.messages, (QStringList{kBefore, kNoModem}));
    EXPECT_EQ(page.stringList.size(), 3);
    EXPECT_EQ(page.stringSelected, -1);
    EXPECT_EQ(config.pendingValues(), True);
    EXPECT_EQ(page.progress, QStringLiteral("Testing Init String: AT&F&C1&D2&Q0&K4"));
    expectRestored();
}

// Opened from Options in the middle of a session's hang-up, a run would close
// the session's line, and in code 30 it would take every probe as answered.
TEST_F(AutoConfigTest, RefusesWhileASessionHoldsThePort)
{
    const struct {
        SessionState state;
        bool portOpen;
    } cases[] = {{StateRunning, true},
                 {StateHangingUp, true},
                 {StateUserHangup, true},
                 {StateUserHangup, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "session.state " << c.state << (c.portOpen ? ", port open" : ""));
        ctx.session.state = c.state;
        port.setCommPort(2);
        port.setPortOpen(c.portOpen);
        port.log.clear();
        page.messages.clear();
        page.speedList = QStringList{QStringLiteral("2400,n,8,1")};
        config.setPendingValues(True);

        config.run();

        EXPECT_EQ(page.messages,
                  QStringList{
                      QStringLiteral("Hang up first: the modem is still in use by a session.  Close Options, "
                                     "wait until the line is down, then run Auto-Configure again.")});
        EXPECT_TRUE(port.log.isEmpty()) << port.log.join('\n').toStdString();
        EXPECT_EQ(port.portOpen(), c.portOpen);
        EXPECT_TRUE(strings().isEmpty());
        EXPECT_EQ(page.speedList, QStringList{QStringLiteral("2400,n,8,1")});
        EXPECT_TRUE(page.stringList.isEmpty());
        EXPECT_EQ(config.pendingValues(), True);
        EXPECT_EQ(config.foundPort(), 0);
        EXPECT_TRUE(page.buttons.isEmpty());
        EXPECT_TRUE(page.busy.isEmpty());
    }

    // Once the session has ended the run goes ahead.
    ctx.session.state = StateFailed;
    port.setPortOpen(false);
    page.speedList.clear();
    config.run();
    EXPECT_EQ(page.speedList, kAllSpeeds);
}

TEST_F(AutoConfigTest, ApplyNeedsBothSelections)
{
    config.apply();
    EXPECT_EQ(page.messages, QStringList{QStringLiteral("Select A Transmission Speed")});
    page.speedList = kAllSpeeds;
    page.speedSelected = 1;
    config.apply();
    EXPECT_EQ(page.messages.last(), QStringLiteral("Select An Initialization String"));
    // Nothing was copied.
    EXPECT_EQ(page.portSettings, QStringLiteral("(unchanged)"));
    EXPECT_EQ(page.initString, QStringLiteral("(unchanged)"));
    EXPECT_EQ(page.page, 2);
}

TEST_F(AutoConfigTest, ApplyCopiesTheChosenPairAndPort)
{
    config.run();
    ASSERT_EQ(config.pendingValues(), True);
    page.speedSelected = 1;
    page.stringSelected = 2;
    page.messages.clear();
    config.apply();
    EXPECT_EQ(page.portSettings, QStringLiteral("2400,n,8,1"));
    EXPECT_EQ(page.initString, QStringLiteral("AT&F&C1&D2&Q0&K4"));
    EXPECT_EQ(page.portOption, 2);
    EXPECT_EQ(page.page, 1);
    EXPECT_EQ(config.pendingValues(), False);
    EXPECT_EQ(page.messages,
              QStringList{QStringLiteral(
                  "Auto-Configure complete.  If you experience problems connecting to time source, "
                  "please re-run the auto-configure and select a different init string. Make any other "
                  "changes required and click the OK button.")});
}

} // namespace
} // namespace tocksmith::test
