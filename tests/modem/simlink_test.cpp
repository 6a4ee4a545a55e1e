// The modem routines on the real port, the real clock and event loop, against
// the modem simulator on a pseudo-terminal reached through a COMn link.
#include "clocksetter.h"
#include "context.h"
#include "modemlink.h"
#include "qteventpump.h"
#include "recordingview.h"
#include "sessionstate.h"
#include "simprocess.h"
#include "systemserialport.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;

class SimLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Ports 1 and 2 lead nowhere, so the scan does not touch the
        // machine's own serial ports; the simulator is COM3.
        for (const char *n : {"COM1", "COM2"})
            ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("absent")),
                                    m_dir.filePath(QString::fromLatin1(n))));
        SetModemDefaults(ctx.modemSettings);
        SetTimeDefaults(ctx.timeSettings);
        ctx.settingsDir = m_dir.path();
        ctx.session.state = StateRunning;
        port.setSettingsDir(m_dir.path());
    }

    bool startSim(QStringList args)
    {
        args << QStringLiteral("--log") << m_dir.filePath(QStringLiteral("sim.log"));
        const bool ok = sim.start(args, m_dir.filePath(QStringLiteral("COM3")));
        if (!ok)
            ADD_FAILURE() << sim.errorText().toStdString();
        return ok;
    }

    // Simulator log lines whose event matches, with their times.
    QList<QPair<QDateTime, QString>> simEvents(const QString &pattern) const
    {
        QList<QPair<QDateTime, QString>> out;
        const QRegularExpression re(pattern);
        for (const QString &line : sim.logText().split(QLatin1Char('\n'))) {
            const QString event = line.mid(24);
            if (line.size() <= 24 || !re.match(event).hasMatch())
                continue;
            // The simulator stamps its log in UTC.
            QDateTime at = QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            at.setTimeSpec(Qt::UTC);
            out.append({at, event});
        }
        return out;
    }

    QTemporaryDir m_dir;
    SimProcess sim;
    RecordingView view;
    QtClock clock;
    QtEventPump pump{clock};
    SystemSerialPort port;
    NoClockSetter noClockSetter;
    Context ctx{Devices{port, pump, clock, noClockSetter, view}};
};

TEST_F(SimLink, FindsAndInitialisesTheModemOnTheComLink)
{
    ASSERT_TRUE(startSim({QStringLiteral("--ring"), QStringLiteral("1")}));
    qint16 found = 0;
    FindModem(ctx, port, QStringLiteral("2400,n,8,1"), found);
    EXPECT_EQ(found, 3);
    EXPECT_TRUE(port.portOpen());
    port.setPortOpen(false);

    InitialiseModem(ctx);
    EXPECT_FALSE(ctx.session.failed);
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_EQ(port.commPort(), 3);
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(port.handshaking(), 1);
    EXPECT_EQ(simEvents(QStringLiteral("^command ")).size(), 3); // two probes and the init string
    EXPECT_EQ(simEvents(QStringLiteral("^command AT&F2L0$")).size(), 1);
}

TEST_F(SimLink, UnansweredProbesFindNothingAndLeaveNothingOpen)
{
    ASSERT_TRUE(startSim({QStringLiteral("--fault"), QStringLiteral("silent")}));
    qint16 found = 3;
    FindModem(ctx, port, QStringLiteral("9600,n,8,1"), found);
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(port.portOpen());
}

TEST_F(SimLink, DialsAdoptsTheSpeedAndHangsUpWithThePauses)
{
    // The answer must come after the two seconds in which the echo of the dial
    // command is collected and thrown away.
    ASSERT_TRUE(startSim({QStringLiteral("--ring"), QStringLiteral("3"), QStringLiteral("--connect"),
                          QStringLiteral("CONNECT 2400")}));
    ctx.modemSettings.comPort = 3;
    InitialiseModem(ctx);
    ASSERT_FALSE(ctx.session.failed);
    DialService(ctx);
    EXPECT_FALSE(ctx.session.failed);
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(port.settings(), QStringLiteral(" 2400,N,8,1"));
    EXPECT_EQ(simEvents(QStringLiteral("^dial ")).value(0).second, QStringLiteral("dial T1-303-494-4774"));

    const QDateTime hangupStart = QDateTime::currentDateTimeUtc();
    HangUpAfterSession(ctx);
    EXPECT_TRUE(view.messages.isEmpty()) << "the modem answered the closing AT";
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(view.status, QStringLiteral("Offline"));

    // "~~~+++~~~ATH": three pauses of 1.1 seconds, the escape (whose guard
    // time the simulator waits out), three more pauses, ATH, then AT two
    // seconds later. Only lower bounds: the pauses may run long, never short.
    // The OK to ATH still waits in the port when the closing AT goes out, so
    // the port may close before the simulator has logged that AT.
    EXPECT_TRUE(QTest::qWaitFor([&] { return simEvents(QStringLiteral("^command AT$")).size() >= 2; }, 5000));
    SCOPED_TRACE(sim.logText().toStdString());
    const auto escape = simEvents(QStringLiteral("^escape to command mode$"));
    const auto ath = simEvents(QStringLiteral("^command ATH$"));
    const auto at = simEvents(QStringLiteral("^command AT$"));
    ASSERT_EQ(escape.size(), 1);
    ASSERT_EQ(ath.size(), 1);
    ASSERT_EQ(at.size(), 2); // the probe and the closing AT
    EXPECT_GE(hangupStart.msecsTo(escape[0].first), 3300 + 1000 - 50);
    EXPECT_GE(hangupStart.msecsTo(ath[0].first), 6600 - 50);
    EXPECT_GE(ath[0].first.msecsTo(at.last().first), 2000 - 50);
}

TEST_F(SimLink, BusyLineHangsUpAndSaysSo)
{
    ASSERT_TRUE(startSim(
        {QStringLiteral("--ring"), QStringLiteral("3"), QStringLiteral("--fault"), QStringLiteral("busy")}));
    ctx.modemSettings.comPort = 3;
    ctx.modemSettings.hangupString = QStringLiteral("ATH");
    InitialiseModem(ctx);
    ASSERT_FALSE(ctx.session.failed);
    DialService(ctx);
    EXPECT_TRUE(ctx.session.failed);
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Busy")});
    EXPECT_FALSE(port.portOpen());
}

TEST_F(SimLink, HangupClickInsideTheWaitForConnect)
{
    ASSERT_TRUE(startSim({QStringLiteral("--ring"), QStringLiteral("60")}));
    ctx.modemSettings.comPort = 3;
    InitialiseModem(ctx);
    ASSERT_FALSE(ctx.session.failed);
    // The click lands once the dial is out and the wait for CONNECT runs.
    bool clicked = false;
    QTimer::singleShot(4500, [&] {
        clicked = true;
        HangUpByUser(ctx);
    });
    DialService(ctx);

    EXPECT_TRUE(clicked);
    EXPECT_EQ(ctx.session.state, StateUserHangup);
    EXPECT_TRUE(ctx.session.failed);
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_EQ(view.beeps, 0);
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(view.status, QStringLiteral("Offline"));
    EXPECT_EQ(view.toolbar, ToolbarRowFor(StateUserHangup));
    EXPECT_EQ(simEvents(QStringLiteral("^command ATH$")).size(), 1);
}

} // namespace
} // namespace tocksmith::test
