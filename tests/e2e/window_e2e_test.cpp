// The window program end to end against the modem simulator: a whole NIST
// session from the Dial click to Update, TF.583 sessions, the user's Hangup
// at each stage of a session, every failure the modem or the service can
// cause with the message it shows, and auto-configuration in the options
// dialog followed by a Dial that uses what it chose.
#include "windowrig.h"

#include "builtinsettings.h"
#include "clocktick.h"
#include "datetext.h"
#include "optionsdialog.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

namespace tocksmith::test {
namespace {

const ToolbarRow kIdleRow{true, false, true, true, true, true};
const ToolbarRow kReceivedRow{false, true, true, true, true, true};

QStringList Texts(const std::vector<ShownBox> &boxes)
{
    QStringList texts;
    for (const ShownBox &box : boxes)
        texts << box.text;
    return texts;
}

// The received local time as wall-clock fields, for arithmetic.
QDateTime Wall(const QDateTime &value)
{
    return QDateTime(value.date(), value.time(), Qt::UTC);
}

class WindowSession : public WindowRig {};

TEST_F(WindowSession, DialShowsTheReceivedTimeTickingAndUpdateHandsItToTheClock)
{
    writeSettings();
    loadWindow();
    // The service's clock runs well away from the system's, so the time shown
    // and set can only have come from the line.
    constexpr qint64 offsetMs = 5000250;
    startSim({QStringLiteral("--offset"), QStringLiteral("5000.250")});

    click(mainwindow::buttons::Dial);

    EXPECT_TRUE(driver.boxes.empty()) << Texts(driver.boxes).join(u'|').toStdString();
    EXPECT_EQ(form->statuses,
              (QStringList{"Inititalizing Modem", "Dialing", "Connecting", "Synchronizing", "Disconnecting",
                           "Offline"}));
    EXPECT_EQ(ctx.session.state, StateReceived);
    EXPECT_EQ(enabledButtons(), kReceivedRow);
    EXPECT_FALSE(port.portOpen());

    // The service's UTC in the user's zone (-5 with daylight saving).
    const QDateTime serviceWall = Wall(QDateTime::currentDateTimeUtc().addMSecs(offsetMs).addSecs(-4 * 3600));
    // New Date as the last tick showed it: the received time now, once the
    // tick due at this second has run.
    const auto shown = [&] {
        QDateTime now;
        waitUntil(
            [&] {
                now = ReceivedLocalTime(ctx.session.received, ctx.devices.clock.monotonic());
                return form->receivedTimeText() == GeneralDateText(now);
            },
            1500);
        return now;
    };
    const QDateTime received = shown();
    EXPECT_LE(qAbs(Wall(received).msecsTo(serviceWall)), 2000)
        << received.toString(Qt::ISODate).toStdString() << " vs "
        << serviceWall.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(form->receivedTimeText(), GeneralDateText(received));
    EXPECT_FALSE(form->systemTimeText().isEmpty());

    const QString before = form->receivedTimeText();
    ASSERT_TRUE(waitUntil([&] { return form->receivedTimeText() != before; }, 3000));
    const QDateTime next = shown();
    EXPECT_EQ(Wall(next), Wall(received).addSecs(1));
    EXPECT_EQ(form->receivedTimeText(), GeneralDateText(next));

    const QRegularExpression callSummary(
        QStringLiteral("^Clock is 5000\\.2\\d\\d s slow, \u00b1 \\d+ ms; line (not )?calibrated$"));
    EXPECT_TRUE(callSummary.match(form->callSummaryText()).hasMatch())
        << form->callSummaryText().toStdString();

    click(mainwindow::buttons::Update);
    ASSERT_EQ(setter.calls.size(), 1);
    // The line under New Date now says the clock was set, and from how far.
    const QRegularExpression setSummary(
        QStringLiteral("^Clock set; it was 5000\\.2\\d\\d s slow, \u00b1 \\d+ ms; line (not )?calibrated$"));
    EXPECT_TRUE(setSummary.match(form->callSummaryText()).hasMatch())
        << form->callSummaryText().toStdString();
    const QDateTime value = setter.calls.front();
    EXPECT_LE(qAbs(value.msecsTo(setter.systemUtcAtCalls.front().addMSecs(offsetMs))), 500)
        << value.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(ctx.session.state, StateClockSet);
    EXPECT_EQ(enabledButtons(), kIdleRow);
    EXPECT_TRUE(form->receivedTimeText().isEmpty());
    EXPECT_TRUE(form->systemTimeText().isEmpty());
    // The tick goes on showing the system time, and no received time.
    ASSERT_TRUE(waitUntil([&] { return !form->systemTimeText().isEmpty(); }, 3000));
    EXPECT_TRUE(form->receivedTimeText().isEmpty());
    EXPECT_TRUE(driver.boxes.empty()) << Texts(driver.boxes).join(u'|').toStdString();
}

// The TF.583 code chosen in the preferences, as Options → Time keeps it: on
// a clean line the service measures the delay and the time is right within
// 2 ms; on a noisy one it is right within 5 ms or the call fails with the
// service's message.
struct Tf583Case {
    const char *name;
    QStringList simArguments;
    double tolerance; // seconds
    bool mayFail;
};

void PrintTo(const Tf583Case &c, std::ostream *os)
{
    *os << c.name;
}

class WindowTf583 : public WindowRig, public ::testing::WithParamInterface<Tf583Case> {};

TEST_P(WindowTf583, DialReceivesTheServicesInstantOrFailsHonestly)
{
    const Tf583Case &c = GetParam();
    // As Options → Time leaves them once PTB (TF.583) is chosen.
    bool chosen = false;
    writeSettings([&](ModemSettings &, TimeSettings &time) {
        chosen = ChooseServiceAsOptionsDo(dir.path(), QStringLiteral("tf583"), time);
    });
    ASSERT_TRUE(chosen);
    loadWindow();
    constexpr double kOffset = -3.5;
    startSim(QStringList{QStringLiteral("--service"), QStringLiteral("tf583"), QStringLiteral("--offset"),
                         QString::number(kOffset)}
             + c.simArguments);

    click(mainwindow::buttons::Dial);

    EXPECT_FALSE(port.portOpen());
    if (c.mayFail && ctx.session.state == StateFailed) {
        ASSERT_EQ(driver.boxes.size(), 1u) << Texts(driver.boxes).join(u'|').toStdString();
        EXPECT_EQ(driver.boxes[0].text, QStringLiteral("Unable To Synchronize Data With The TF.583 Service"));
        return;
    }
    EXPECT_TRUE(driver.boxes.empty()) << Texts(driver.boxes).join(u'|').toStdString();
    ASSERT_EQ(ctx.session.state, StateReceived);
    EXPECT_TRUE(ctx.session.received.calibrated);
    EXPECT_TRUE(
        MarkerArrivalsIn(sim.logText()).agree(ctx.session.received.offsetSeconds, kOffset, c.tolerance))
        << ctx.session.received.offsetSeconds << "\n"
        << sim.logText().toStdString();
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Clock is 3\\.\\d\\d\\d s fast, \u00b1 [1-5] ms; line calibrated$"))
                    .match(form->callSummaryText())
                    .hasMatch())
        << form->callSummaryText().toStdString();
    EXPECT_TRUE(sim.logText().contains(QStringLiteral("dial T+49 531 512038")))
        << sim.logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, WindowTf583,
                         ::testing::Values(Tf583Case{"Clean", {}, 0.002, false},
                                           Tf583Case{"Noisy",
                                                     {QStringLiteral("--fault"), QStringLiteral("noise"),
                                                      QStringLiteral("--seed"), QStringLiteral("31")},
                                                     0.005,
                                                     true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct HangupCase {
    const char *name;
    QStringList simArguments;
    const char *clickedAtStatus;
    bool online; // the call stands when the user hangs up
};

void PrintTo(const HangupCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowHangup : public WindowRig, public ::testing::WithParamInterface<HangupCase> {};

TEST_P(WindowHangup, EndsTheSessionQuietlyWithTheLineClosed)
{
    const HangupCase &c = GetParam();
    writeSettings();
    loadWindow();
    startSim(c.simArguments);
    bool hangupWasEnabled = false;
    driver.then([&] { return form->statusText() == QLatin1String(c.clickedAtStatus); },
                [&] {
                    hangupWasEnabled = form->toolbarButton(3)->isEnabled();
                    click(mainwindow::buttons::Hangup);
                });

    click(mainwindow::buttons::Dial);

    ASSERT_TRUE(driver.allStepsDone()) << "never saw " << c.clickedAtStatus;
    EXPECT_TRUE(hangupWasEnabled);
    EXPECT_TRUE(driver.boxes.empty()) << Texts(driver.boxes).join(u'|').toStdString();
    EXPECT_EQ(ctx.session.state, StateFailed);
    EXPECT_EQ(ctx.session.failed, 0);
    EXPECT_EQ(form->statusText(), QStringLiteral("Offline"));
    EXPECT_EQ(form->statuses.mid(form->statuses.indexOf(QLatin1String(c.clickedAtStatus)) + 1),
              (QStringList{"Disconnecting", "Offline"}));
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(enabledButtons(), kIdleRow);
    EXPECT_TRUE(form->receivedTimeText().isEmpty());
    EXPECT_TRUE(form->systemTimeText().isEmpty());
    if (c.online) {
        EXPECT_TRUE(sim.logText().contains(QLatin1String("command ATH"))) << sim.logText().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, WindowHangup,
    ::testing::Values(
        // A modem that never answers keeps the search waiting on COM1.
        HangupCase{"Discovery",
                   {QStringLiteral("--fault"), QStringLiteral("silent")},
                   "Inititalizing Modem",
                   false},
        HangupCase{"Dialling", {QStringLiteral("--ring"), QStringLiteral("8")}, "Connecting", false},
        HangupCase{"Capture", {}, "Synchronizing", true}),
    [](const auto &info) { return std::string(info.param.name); });

struct FailureCase {
    const char *name;
    QStringList simArguments;
    const char *message;
    const char *finalStatus;
    qint16 finalState;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowFailure : public WindowRig, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WindowFailure, ShowsItsMessageAndEndsWithTheLineClosed)
{
    const FailureCase &c = GetParam();
    writeSettings();
    loadWindow();
    startSim(c.simArguments);

    click(mainwindow::buttons::Dial);

    ASSERT_EQ(driver.boxes.size(), 1u) << Texts(driver.boxes).join(u'|').toStdString();
    EXPECT_EQ(driver.boxes[0].text, QLatin1String(c.message));
    EXPECT_EQ(driver.boxes[0].title, QStringLiteral("Tocksmith"));
    EXPECT_EQ(driver.boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(ctx.session.state, c.finalState);
    EXPECT_EQ(form->statusText(), QLatin1String(c.finalStatus));
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(enabledButtons(), c.finalState == StateFailed ? kIdleRow : kReceivedRow);
    if (c.finalState == StateFailed) {
        EXPECT_TRUE(form->receivedTimeText().isEmpty());
    }
}

QStringList Fault(const char *name)
{
    return {QStringLiteral("--fault"), QLatin1String(name)};
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WindowFailure,
    ::testing::Values(
        FailureCase{"NoModem", Fault("silent"),
                    "Unable To Find Modem, Check Connections.  Comm Port Set To 9600,n,8,1", "Offline",
                    StateFailed},
        FailureCase{"InitialisationRefused",
                    {QStringLiteral("--reject"), QStringLiteral("AT&F2L0")},
                    "Modem Not Responding To Initialization String: AT&F2L0",
                    "Modem Not Responding!",
                    StateFailed},
        FailureCase{"Busy", Fault("busy"), "Busy", "Offline", StateFailed},
        FailureCase{"NoCarrier", Fault("no-carrier"), "No Carrier Detect", "Offline", StateFailed},
        FailureCase{"NoDialtone", Fault("no-dialtone"), "No Dialtone", "Offline", StateFailed},
        FailureCase{"NoDialTone", Fault("no-dial-tone"), "No Dialtone", "Offline", StateFailed},
        // The call drops before a whole line came: the capture waits out its
        // 15 seconds.
        FailureCase{"CallDropped", Fault("drop-after=0.2"), "Unable To Synchronize Data With NIST", "Offline",
                    StateFailed},
        FailureCase{
            "DeviceVanished", Fault("vanish-after=0.3"),
            "Modem Was Disconnected During The Call, Check Connections.  Please Verify That The Line Was "
            "Hung Up In Order To Avoid Extensive Long Distance Charges",
            "Offline", StateFailed},
        // The time is received, but the modem ignores the escape and stays
        // online: the warning, and the session still ends with its time.
        FailureCase{
            "HangupIgnored", Fault("no-escape"),
            "Modem Did Not Respond To Hangup Command.  Please Verify That Disconnection Was Completed In "
            "Order To Avoid Extensive Long Distance Charges",
            "Offline", StateReceived}),
    [](const auto &info) { return std::string(info.param.name); });

class WindowOptions : public WindowRig {};

TEST_F(WindowOptions, AutoConfigureApplyOkThenDialUsesTheChosenStrings)
{
    writeSettings();
    loadWindow();
    // Only 1200 bit/s gets answers: a Dial at the built-in 9600 would find no
    // modem, so a good session shows the chosen speed is used.
    startSim({QStringLiteral("--answer-speeds"), QStringLiteral("1200")});
    namespace controls = optionsdialog::controls;
    const auto dialog = [] { return qobject_cast<OptionsDialog *>(QApplication::activeModalWidget()); };
    const auto child = [dialog](const char *name) {
        return dialog() ? dialog()->findChild<QWidget *>(QLatin1String(name)) : nullptr;
    };
    const auto strings = [child] { return qobject_cast<QListWidget *>(child(controls::Strings)); };
    QString chosen;
    driver.then([&] { return dialog() != nullptr; },
                [&] { qobject_cast<QPushButton *>(child(controls::AutoConfigure))->click(); });
    // The run is over when the buttons are enabled again with strings found.
    driver.then(
        [&] {
            return child(controls::AutoConfigure) && child(controls::AutoConfigure)->isEnabled()
                && strings()->count() > 1;
        },
        [&] {
            strings()->setCurrentRow(strings()->count() - 2);
            chosen = strings()->currentItem()->text();
            qobject_cast<QPushButton *>(child(controls::Apply))->click();
            qobject_cast<QPushButton *>(child(controls::Ok))->click();
        });

    click(mainwindow::buttons::Options);

    ASSERT_TRUE(driver.allStepsDone());
    ASSERT_FALSE(chosen.isEmpty());
    // The run's opening and closing messages only: Apply took the values, so
    // OK asks nothing.
    ASSERT_EQ(driver.boxes.size(), 2u) << Texts(driver.boxes).join(u'|').toStdString();
    EXPECT_TRUE(driver.boxes[1].text.startsWith(QStringLiteral("Auto-Configure complete.")));
    EXPECT_EQ(ctx.modemSettings.initString, chosen);
    EXPECT_EQ(ctx.modemSettings.portSettings, QStringLiteral("1200,n,8,1"));

    driver.boxes.clear();
    const qsizetype logBefore = sim.logText().size();
    form->statuses.clear();
    click(mainwindow::buttons::Dial);

    EXPECT_TRUE(driver.boxes.empty()) << Texts(driver.boxes).join(u'|').toStdString();
    EXPECT_EQ(ctx.session.state, StateReceived);
    const QString sessionLog = sim.logText().mid(logBefore);
    EXPECT_TRUE(sessionLog.contains(QStringLiteral("command ") + chosen)) << sessionLog.toStdString();
    EXPECT_TRUE(sessionLog.contains(QStringLiteral("dial "))) << sessionLog.toStdString();
}

} // namespace
} // namespace tocksmith::test
