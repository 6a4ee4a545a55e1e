// A TF.583 call on scripted time (scriptedservice.h): a service that sends
// each line's LF as early as its delay field says, over a line of a fixed
// one-way delay, and measures the delay once three echoes of the line's flag
// in a row have come back ('#' and half the round trip from then on). The LF
// is the on-time point; the echo is the flag, sent when the LF arrives. What
// is recorded of such a call, and the framing it reads with; its calibrated
// and uncalibrated call is calibratedcall_test.cpp's.
#include "callevidence.h"
#include "callrecord.h"
#include "calltally.h"
#include "capture.h"
#include "contextrig.h"
#include "portsettings.h"
#include "samplefilter.h"
#include "scriptedservice.h"
#include "syncsession.h"
#include "timesample.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr MonoTime kTf583Ahead = 1750ms;
// As Options → Time leaves the settings once PTB (TF.583) is chosen.
struct Tf583Rig : ContextRig {
    Tf583Rig()
    {
        chooseService(Tf583Service());
        ctx.timeSettings.phoneNumber = QStringLiteral("+49 531 512038");
        ctx.calibrateLineDelay = true;
    }
};

// The delay field goes into calls.log, and a line without it (an older
// one, or another service's) reads as none.
TEST(Tf583Call, TheDelayIsRecordedWithTheCall)
{
    QTemporaryDir dir;
    Tf583Rig rig;
    rig.ctx.settingsDir = dir.path();
    ScriptedService service(rig, LineModelOf(Tf583Service()), kTf583Ahead, 80ms);

    ASSERT_EQ(RunRecordedSyncSession(rig.ctx), QString());

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    const QList<CallEntry> entries = CallRecord(dir.path()).readLast(kHistoryRows).entries;
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].service, "TF.583");
    EXPECT_EQ(entries[0].number, "+49 531 512038");
    EXPECT_EQ(entries[0].delayMs, 80);
    EXPECT_TRUE(entries[0].calibrated);
    // The calibration's residual, the stamp and half a bit at 9600 bit/s.
    EXPECT_TRUE(
        CallEntryLine(entries[0]).endsWith(",\"clock\":\"left\",\"delayMs\":80,\"uncertaintyMs\":1.80}"))
        << CallEntryLine(entries[0]).toStdString();

    CallEntry older = entries[0];
    older.delayMs.reset();
    const QByteArray line = CallEntryLine(older);
    EXPECT_FALSE(line.contains("delayMs")) << line.toStdString();
    const std::optional<CallEntry> read = ParseCallEntryLine(line);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, older);
}

// The call speaks the service's framing, 8 data bits without parity, even
// when the port kept settings of another framing because it could not take
// the speed the modem named.
TEST(Tf583Call, ThePortTakesTheServicesFraming)
{
    Tf583Rig rig;
    rig.port.acceptSettings = [](const QString &text) { return ParsePortSettings(text).has_value(); };
    rig.ctx.modemSettings.portSettings = QStringLiteral("2400,e,7,1");
    rig.modem.connectText = "CONNECT 1200/REL";
    rig.feedService(Tf583Service(), kTf583Ahead);

    RunSyncSession(rig.ctx);

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    const std::optional<PortSettings> settings = ParsePortSettings(rig.port.settings());
    ASSERT_TRUE(settings.has_value()) << rig.port.settings().toStdString();
    EXPECT_EQ(settings->speed, 2400);
    EXPECT_EQ(settings->dataBits, 8);
    EXPECT_EQ(settings->parity, PortSettings::Parity::None);
}

} // namespace
} // namespace tocksmith::test
