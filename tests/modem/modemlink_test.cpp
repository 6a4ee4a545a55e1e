#include "contextrig.h"
#include "modemlink.h"
#include "scriptedmodem.h"
#include "sessionstate.h"
#include "waits.h"

#include <gtest/gtest.h>

#include <vector>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;

const QString kNoModem = QStringLiteral("Unable To Find Modem, Check Connections.  Comm Port Set To ");
const QString kNoHangupAnswer =
    QStringLiteral("Modem Did Not Respond To Hangup Command.  Please Verify That Disconnection Was Completed "
                   "In Order To Avoid Extensive Long Distance Charges");

struct LinkRig : ContextRig {
    // The log entries whose event starts with prefix, as "<ms> <event>", from
    // fromMs on.
    QStringList logged(const QString &prefix, qint64 fromMs = 0) const
    {
        QStringList out;
        for (const QString &entry : port.log) {
            const qsizetype blank = entry.indexOf(QLatin1Char(' '));
            if (entry.left(blank).toLongLong() >= fromMs && entry.mid(blank + 1).startsWith(prefix))
                out << entry;
        }
        return out;
    }
    QList<int> openedPorts() const
    {
        QList<int> out;
        for (const QString &e : logged(QStringLiteral("open ")))
            out << e.section(QLatin1Char(' '), 2).toInt();
        return out;
    }
    // Puts the rig where DialService leaves it: modem found, line connected.
    void connect()
    {
        InitialiseModem(ctx);
        DialService(ctx);
        ASSERT_FALSE(ctx.session.failed);
        ASSERT_TRUE(modem.connected());
        view.statuses.clear();
        view.events.clear();
    }
};

TEST(FindModem, ScansFromTheGivenPortUpToNine)
{
    const struct {
        const char *name;
        qint16 start;
        int modemOn;
        std::set<int> openable;
        qint16 found;
        QList<int> opened;
    } cases[] = {
        {"0 starts at port 1", 0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, {1}},
        {"first answering port is taken", 0, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 5, {1, 2, 3, 4, 5}},
        {"4 probes 4 to 9", 4, 7, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 7, {4, 5, 6, 7}},
        {"below the start is not found", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, {4, 5, 6, 7, 8, 9}},
        {"9 probes 9 alone", 9, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, {9}},
        {"no modem anywhere", 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"ports that will not open are skipped", 0, 6, {3, 6}, 6, {3, 6}},
        {"no ports at all", 0, 1, {}, 0, {}},
        {"a number past 9 probes nothing", 12, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, {}},
        {"a negative number starts at port 1", -3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, {1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.modem.portNumber = c.modemOn;
        rig.port.openablePorts = c.openable;
        qint16 number = c.start;
        FindModem(rig.ctx, rig.port, QStringLiteral("2400,n,8,1"), number);
        EXPECT_EQ(number, c.found);
        EXPECT_EQ(rig.openedPorts(), c.opened);
        EXPECT_EQ(rig.port.portOpen(), c.found != 0);
        if (c.found != 0) {
            EXPECT_EQ(rig.port.commPort(), c.found);
        }
        EXPECT_EQ(rig.port.settings(), QStringLiteral("2400,n,8,1"));
        EXPECT_EQ(rig.logged(QStringLiteral("settings ")).size(), 1);
    }
}

TEST(FindModem, RefusedSettingsProbeNothingAndKeepTheNumber)
{
    LinkRig rig;
    rig.port.acceptSettings = [](const QString &) { return false; };
    qint16 number = 3;
    FindModem(rig.ctx, rig.port, QStringLiteral("9600,q,8,1"), number);
    EXPECT_EQ(number, 3);
    EXPECT_TRUE(rig.openedPorts().isEmpty());
    EXPECT_TRUE(rig.port.written.isEmpty());
}

TEST(FindModem, AnswerWithOrWithoutEchoCountsAndInputLenComesBack)
{
    for (const bool echo : {true, false}) {
        SCOPED_TRACE(echo);
        LinkRig rig;
        rig.modem.echo = echo;
        rig.modem.portNumber = 2;
        rig.port.setInputLen(8);
        rig.ctx.session.inputResidue = "stale OK";
        qint16 number = 0;
        FindModem(rig.ctx, rig.port, QStringLiteral("9600,n,8,1"), number);
        EXPECT_EQ(number, 2);
        EXPECT_EQ(rig.port.inputLen(), 8);
        EXPECT_EQ(rig.port.written, "AT\rAT\r");
    }
}

// A port whose reads fail answered nothing: the scan goes on to the modem
// instead of taking the broken port for it.
TEST(FindModem, APortThatFailsIsNoModem)
{
    LinkRig rig;
    rig.modem.portNumber = 2;
    rig.port.onOpenChanged = [&rig, modemSees = rig.port.onOpenChanged](int n, bool open) {
        if (open)
            rig.port.failInput = n == 1;
        modemSees(n, open);
    };
    qint16 number = 0;
    FindModem(rig.ctx, rig.port, QStringLiteral("9600,n,8,1"), number);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(rig.openedPorts(), (QList<int>{1, 2}));
    EXPECT_EQ(rig.port.commPort(), 2);
}

TEST(InitialiseModem, FindsTheModemAndSendsTheInitString)
{
    LinkRig rig;
    rig.modem.portNumber = 2;
    InitialiseModem(rig.ctx);
    EXPECT_FALSE(rig.ctx.session.failed);
    EXPECT_EQ(rig.view.statuses, QStringList{QStringLiteral("Inititalizing Modem")});
    EXPECT_TRUE(rig.view.messages.isEmpty());
    EXPECT_TRUE(rig.port.portOpen());
    EXPECT_EQ(rig.port.commPort(), 2);
    EXPECT_EQ(rig.port.handshaking(), 1);
    EXPECT_EQ(rig.port.inputLen(), 0);
    EXPECT_EQ(rig.ctx.modemSettings.comPort, 0); // Auto stays Auto
    EXPECT_EQ(rig.modem.commands, (QList<QByteArray>{"AT", "AT&F2L0"}));
    // Port 1 stays silent for its second; port 2 answers after 30 ms. The
    // init string goes out two seconds later, and its answer is discarded.
    const QStringList outs = rig.logged(QStringLiteral("out "));
    ASSERT_EQ(outs.size(), 3);
    EXPECT_EQ(outs[2], QStringLiteral("3030 out AT&F2L0\r"));
    EXPECT_EQ(rig.logged(QStringLiteral("clear")), QStringList{QStringLiteral("3060 clear")});
}

TEST(InitialiseModem, NoModemFailsWithTheSettingsText)
{
    const struct {
        const char *name;
        qint16 comPort;
        int modemOn;
    } cases[] = {
        {"no modem anywhere", 0, 0},
        {"modem below the chosen port", 3, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.ctx.modemSettings.comPort = c.comPort;
        rig.ctx.modemSettings.portSettings = QStringLiteral("2400,n,8,1");
        rig.modem.portNumber = c.modemOn;
        InitialiseModem(rig.ctx);
        EXPECT_TRUE(rig.ctx.session.failed);
        EXPECT_EQ(rig.view.events,
                  (QStringList{QStringLiteral("status:Inititalizing Modem"),
                               QStringLiteral("status:Modem Not Responding!"),
                               QStringLiteral("message:") + kNoModem + QStringLiteral("2400,n,8,1"),
                               QStringLiteral("status:Offline")}));
        EXPECT_FALSE(rig.port.portOpen());
        EXPECT_EQ(rig.ctx.modemSettings.comPort, c.comPort);
    }
}

TEST(InitialiseModem, UnansweredInitStringHangsUpAndFails)
{
    const struct {
        const char *name;
        std::function<void(ScriptedModem &)> script;
    } cases[] = {
        {"refused with ERROR", [](ScriptedModem &m) { m.refused = {"AT&F2L0"}; }},
        {"no answer at all", [](ScriptedModem &m) { m.replies["AT&F2L0"] = ""; }},
        {"answered in lower case", [](ScriptedModem &m) { m.replies["AT&F2L0"] = "\r\nok\r\n"; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        c.script(rig.modem);
        InitialiseModem(rig.ctx);
        EXPECT_TRUE(rig.ctx.session.failed);
        EXPECT_EQ(rig.view.events,
                  (QStringList{QStringLiteral("status:Inititalizing Modem"),
                               QStringLiteral("status:Disconnecting"), QStringLiteral("status:Offline"),
                               QStringLiteral("status:Modem Not Responding!"),
                               QStringLiteral(
                                   "message:Modem Not Responding To Initialization String: AT&F2L0")}));
        EXPECT_FALSE(rig.port.portOpen());
        // The five-second wait ran out before the hang-up began.
        EXPECT_EQ(rig.logged(QStringLiteral("out +")).value(0).section(QLatin1Char(' '), 0, 0).toInt(),
                  30 + 2000 + 5000 + 3300);
    }
}

struct DialOutcomeCase {
    const char *name;
    ScriptedModem::Dial outcome;
    QString message; // empty: connected
};

TEST(DialService, OutcomesOfTheDial)
{
    const std::vector<DialOutcomeCase> cases = {
        {"connect", ScriptedModem::Dial::Connect, {}},
        {"busy", ScriptedModem::Dial::Busy, QStringLiteral("Busy")},
        {"no carrier", ScriptedModem::Dial::NoCarrier, QStringLiteral("No Carrier Detect")},
        {"no dialtone", ScriptedModem::Dial::NoDialtone, QStringLiteral("No Dialtone")},
        {"no dial tone", ScriptedModem::Dial::NoDialToneSpaced, QStringLiteral("No Dialtone")},
        {"no answer in 90 seconds", ScriptedModem::Dial::Silence, QStringLiteral("No Connect")},
    };
    for (const DialOutcomeCase &c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.modem.dialOutcome = c.outcome;
        InitialiseModem(rig.ctx);
        rig.view.events.clear();
        DialService(rig.ctx);
        if (c.message.isEmpty()) {
            EXPECT_FALSE(rig.ctx.session.failed);
            EXPECT_EQ(rig.view.events,
                      (QStringList{QStringLiteral("status:Dialing"), QStringLiteral("status:Connecting"),
                                   QStringLiteral("beep")}));
            EXPECT_TRUE(rig.port.portOpen());
            EXPECT_EQ(rig.port.settings(), QStringLiteral(" 9600,N,8,1"));
        } else {
            EXPECT_TRUE(rig.ctx.session.failed);
            EXPECT_EQ(rig.view.events,
                      (QStringList{QStringLiteral("status:Dialing"), QStringLiteral("status:Connecting"),
                                   QStringLiteral("status:Disconnecting"), QStringLiteral("status:Offline"),
                                   QStringLiteral("message:") + c.message}));
            EXPECT_FALSE(rig.port.portOpen());
            EXPECT_EQ(rig.port.settings(), QStringLiteral("9600,n,8,1"));
            EXPECT_EQ(rig.view.beeps, 0);
        }
    }
}

TEST(DialService, ToneOrPulseDialsTheNumberAsStored)
{
    const struct {
        VbBool tone;
        QString number;
        QByteArray command;
    } cases[] = {
        {True, QStringLiteral("1-303-494-4774"), "ATDT1-303-494-4774"},
        {False, QStringLiteral("1-202-653-0351"), "ATDP1-202-653-0351"},
        {False, QStringLiteral("9,,5551234"), "ATDP9,,5551234"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.constData());
        LinkRig rig;
        rig.ctx.modemSettings.toneDialling = c.tone;
        rig.ctx.timeSettings.phoneNumber = c.number;
        InitialiseModem(rig.ctx);
        const qint64 start = rig.nowMs();
        DialService(rig.ctx);
        EXPECT_EQ(rig.modem.dialCommand, c.command);
        // Two seconds of quiet before the command, two after it, then the
        // echo is thrown away.
        EXPECT_EQ(rig.logged(QStringLiteral("out ATD")),
                  QStringList{
                      QStringLiteral("%1 out %2\r").arg(start + 2000).arg(QString::fromLatin1(c.command))});
        EXPECT_EQ(rig.logged(QStringLiteral("clear"), start + 1),
                  QStringList{QStringLiteral("%1 clear").arg(start + 4000)});
    }
}

// A number read from a settings file may hold anything; only dial
// characters reach the modem, and a number holding another is not dialled.
TEST(DialService, OnlyANumberOfDialCharactersIsDialled)
{
    const struct {
        const char *name;
        QString number;
        const char *refused; // nullptr: dialled as it is
    } cases[] = {
        {"every dial character", QStringLiteral("9W,*70#@!T(303) 494-4774P+1"), nullptr},
        {"a carriage return and a second command", QStringLiteral("5550123\rATH"), "U+000D"},
        {"a line feed", QStringLiteral("555\n0123"), "U+000A"},
        {"a semicolon back to command mode", QStringLiteral("555-0123;"), "“;”"},
        {"a letter command", QStringLiteral("1-303-494-4774 X4"), "“X”"},
        {"a lower-case wait", QStringLiteral("9w5550123"), "“w”"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.ctx.timeSettings.phoneNumber = c.number;
        InitialiseModem(rig.ctx);
        rig.view.events.clear();
        DialService(rig.ctx);
        if (!c.refused) {
            EXPECT_FALSE(rig.ctx.session.failed);
            EXPECT_EQ(rig.modem.dialCommand, QByteArray("ATDT") + c.number.toLatin1());
            continue;
        }
        EXPECT_TRUE(rig.ctx.session.failed);
        EXPECT_TRUE(rig.logged(QStringLiteral("out ATD")).isEmpty()) << "nothing of it reaches the modem";
        EXPECT_FALSE(rig.port.portOpen());
        EXPECT_EQ(rig.view.events,
                  (QStringList{QStringLiteral("status:Offline"),
                               QStringLiteral("message:The telephone number holds %1, which a modem cannot "
                                              "dial, so it was not dialled. A number holds only digits, "
                                              "spaces and - , W P T * # @ ! ( ) +; correct it in "
                                              "Options → Time.")
                                   .arg(QString::fromUtf8(c.refused))}));
    }
}

TEST(DialService, AdoptsTheSpeedAfterConnect)
{
    const struct {
        const char *name;
        QByteArray connectText;
        std::optional<MonoTime> lineEndDelay;
        QString settings;
        int msAfterConnect; // when DialService returned
    } cases[] = {
        {"speed with its blank", "CONNECT 2400", MonoTime(0), QStringLiteral(" 2400,N,8,1"), 0},
        {"high speed", "CONNECT 28800", MonoTime(0), QStringLiteral(" 28800,N,8,1"), 0},
        {"bare CONNECT is 300", "CONNECT", MonoTime(0), QStringLiteral("300,N,8,1"), 0},
        {"line end arrives later", "CONNECT 1200", MonoTime(3s), QStringLiteral(" 1200,N,8,1"), 3000},
        {"no line end: speed so far after 5 s", "CONNECT 1200", std::nullopt, QStringLiteral(" 1200,N,8,1"),
         5000},
        {"no line end and no speed: 300", "CONNECT", std::nullopt, QStringLiteral("300,N,8,1"), 5000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.modem.connectText = c.connectText;
        rig.modem.connectEndDelay = c.lineEndDelay;
        InitialiseModem(rig.ctx);
        const qint64 dialAt = rig.nowMs() + 2000;
        DialService(rig.ctx);
        EXPECT_FALSE(rig.ctx.session.failed);
        EXPECT_EQ(rig.port.settings(), c.settings);
        EXPECT_EQ(rig.view.beeps, 1);
        EXPECT_EQ(rig.nowMs(), dialAt + 15000 + c.msAfterConnect);
    }
}

TEST(DialService, WaitForTheLineEndEndsWhenThePortCloses)
{
    LinkRig rig;
    rig.modem.connectEndDelay = std::nullopt;
    InitialiseModem(rig.ctx);
    const qint64 connectAt = rig.nowMs() + 2000 + 15000;
    rig.time.at(std::chrono::milliseconds(connectAt + 1500), [&] { rig.port.vanish(); });
    DialService(rig.ctx);
    EXPECT_EQ(rig.nowMs(), connectAt + 1500);
    // The device went with the port: the call ends there, as the device's failure.
    EXPECT_TRUE(rig.ctx.session.failed);
    EXPECT_EQ(rig.ctx.session.outcome.failure, CallFailure::DeviceVanished);
    EXPECT_EQ(rig.view.messages, QStringList{kDeviceVanishedMessage.text});
}

// The hang-up string with its pauses, as the modem receives it.
TEST(HangUpAfterSession, SendsTheHangupStringWithItsPauses)
{
    const struct {
        const char *name;
        QString hangup;
        QStringList outs; // "<ms after start> <bytes>"
        bool warned;      // without the escape the modem stays online and silent
    } cases[] = {
        {"default string",
         QStringLiteral("~~~+++~~~ATH"),
         {"3300 +", "3300 +", "3300 +", "6600 A", "6600 T", "6600 H", "6600 \r", "8600 AT\r"},
         false},
        {"no pauses", QStringLiteral("ATH0"), {"0 A", "0 T", "0 H", "0 0", "0 \r", "2000 AT\r"}, true},
        {"empty string", QString(), {"0 \r", "2000 AT\r"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.ctx.modemSettings.hangupString = c.hangup;
        rig.connect();
        const qint64 start = rig.nowMs();
        HangUpAfterSession(rig.ctx);
        QStringList outs;
        for (const QString &e : rig.logged(QStringLiteral("out "), start)) {
            const qsizetype blank = e.indexOf(QLatin1Char(' '));
            outs << QString::number(e.left(blank).toLongLong() - start) + QLatin1Char(' ') + e.mid(blank + 5);
        }
        EXPECT_EQ(outs, c.outs);
        QStringList events{QStringLiteral("status:Disconnecting")};
        if (c.warned)
            events << QStringLiteral("message:") + kNoHangupAnswer;
        events << QStringLiteral("status:Offline");
        EXPECT_EQ(rig.view.events, events);
        EXPECT_FALSE(rig.port.portOpen());
        EXPECT_FALSE(rig.modem.connected());
        EXPECT_FALSE(rig.ctx.session.failed);
    }
}

TEST(HangUpAfterSession, WarnsWhenTheModemDoesNotAnswerAndClosesAllTheSame)
{
    LinkRig rig;
    rig.connect();
    rig.modem.silent = true;
    HangUpAfterSession(rig.ctx);
    EXPECT_EQ(rig.view.events,
              (QStringList{QStringLiteral("status:Disconnecting"),
                           QStringLiteral("message:") + kNoHangupAnswer, QStringLiteral("status:Offline")}));
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_FALSE(rig.ctx.session.failed);
}

TEST(HangUpAfterSession, ClosedPortOnlyShowsOfflineAndUserHangupDoesNothing)
{
    LinkRig rig;
    HangUpAfterSession(rig.ctx);
    EXPECT_EQ(rig.view.events, QStringList{QStringLiteral("status:Offline")});
    EXPECT_TRUE(rig.port.written.isEmpty());

    LinkRig aborted;
    aborted.connect();
    aborted.ctx.session.state = StateUserHangup;
    const QByteArray before = aborted.port.written;
    HangUpAfterSession(aborted.ctx);
    EXPECT_TRUE(aborted.view.events.isEmpty());
    EXPECT_EQ(aborted.port.written, before);
    EXPECT_TRUE(aborted.port.portOpen());
}

TEST(HangUpByUser, WithTheLineOpenSetsThirtyAndSkipsTheWarning)
{
    LinkRig rig;
    rig.connect();
    rig.ctx.session.state = StateReceived;
    rig.modem.silent = true; // no answer to the closing AT: no warning on this path
    const qint64 start = rig.nowMs();
    HangUpByUser(rig.ctx);
    EXPECT_EQ(rig.ctx.session.state, StateUserHangup);
    EXPECT_TRUE(rig.ctx.session.failed);
    EXPECT_EQ(rig.view.toolbar, ToolbarRowFor(StateUserHangup));
    EXPECT_EQ(rig.view.events,
              (QStringList{QStringLiteral("status:Disconnecting"), QStringLiteral("status:Offline")}));
    EXPECT_FALSE(rig.port.portOpen());
    // The port closes right after the closing AT goes out.
    EXPECT_EQ(rig.logged(QStringLiteral("out AT"), start),
              QStringList{QStringLiteral("%1 out AT\r").arg(start + 8600)});
    EXPECT_EQ(rig.logged(QStringLiteral("close"), start),
              QStringList{QStringLiteral("%1 close").arg(start + 8600)});
}

TEST(HangUpByUser, WithNoLineOnlyShowsOfflineAndFails)
{
    LinkRig rig;
    rig.ctx.session.state = StateFailed;
    HangUpByUser(rig.ctx);
    EXPECT_EQ(rig.ctx.session.state, StateFailed);
    EXPECT_TRUE(rig.ctx.session.failed);
    EXPECT_EQ(rig.view.toolbarUpdates, 0);
    EXPECT_EQ(rig.view.events, QStringList{QStringLiteral("status:Offline")});
    EXPECT_TRUE(rig.port.written.isEmpty());
}

// A Hangup click handled inside a pause or wait of the session: the nested
// hang-up runs to its end, and the interrupted routine returns quietly.
TEST(HangUpByUser, NestedInsideTheSessionStopsIt)
{
    const struct {
        const char *name;
        int clickMs;
        std::function<void(ScriptedModem &)> script;
    } cases[] = {
        {"during the pause before the init string", 1000, {}},
        {"during the wait for the init answer", 2500, [](ScriptedModem &m) { m.replies["AT&F2L0"] = ""; }},
        {"during the pause before dialling", 3000, {}},
        {"during the pause after dialling", 5000, {}},
        {"during the wait for CONNECT", 20000, {}},
        {"during the wait for the line end", 21000,
         [](ScriptedModem &m) { m.connectEndDelay = std::nullopt; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.modem.ringDelay = 16s; // CONNECT at 4090 + 16000
        if (c.script)
            c.script(rig.modem);
        rig.ctx.session.state = StateRunning;
        rig.time.at(std::chrono::milliseconds(c.clickMs), [&] { HangUpByUser(rig.ctx); });

        InitialiseModem(rig.ctx);
        if (!rig.ctx.session.failed)
            DialService(rig.ctx);

        EXPECT_EQ(rig.ctx.session.state, StateUserHangup);
        EXPECT_TRUE(rig.ctx.session.failed);
        EXPECT_TRUE(rig.view.messages.isEmpty());
        EXPECT_EQ(rig.view.beeps, 0);
        EXPECT_EQ(rig.view.status, QStringLiteral("Offline"));
        EXPECT_FALSE(rig.port.portOpen());
        EXPECT_EQ(rig.port.settings(), QStringLiteral("9600,n,8,1"));
        // After the click only the hang-up sequence went out, and the
        // interrupted routine returned as soon as it ended.
        QByteArray after;
        for (const QString &e : rig.logged(QStringLiteral("out "), c.clickMs))
            after += e.section(QLatin1Char(' '), 2).toLatin1();
        EXPECT_EQ(after, "+++ATH\rAT\r");
        EXPECT_EQ(rig.nowMs(), c.clickMs + 8600);
    }
}

} // namespace
} // namespace tocksmith::test
