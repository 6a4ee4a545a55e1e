// A TF.583 call on scripted time: a service that sends each line's LF as
// early as its delay field says, over a line of a fixed one-way delay, and
// measures the delay once three echoes of the line's flag in a row have come
// back ('#' and half the round trip from then on). The LF is the on-time
// point; the echo is the flag, sent when the LF arrives.
#include "callevidence.h"
#include "callrecord.h"
#include "calltally.h"
#include "capture.h"
#include "contextrig.h"
#include "portsettings.h"
#include "samplefilter.h"
#include "syncsession.h"
#include "timesample.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr MonoTime kAhead = 1750ms;
constexpr MonoTime kAssumedDelay = 50ms;

struct ScriptedTf583 {
    ScriptedTf583(ContextRig &rig, MonoTime delay)
        : rig(rig),
          delay(delay)
    {
        rig.port.onEcho = [this](char flag) {
            echoes += flag;
            if (!echoesArrive)
                return;
            const MonoTime sent = lastSend;
            this->rig.time.after(this->delay, [this, sent] { echoBack(sent); });
        };
        const MonoTime phase = MonoTime(1s) - kAhead % 1s;
        for (int k = 1; k < 120; ++k) {
            const MonoTime second = phase + MonoTime(std::chrono::seconds(k));
            rig.time.at(second - 300ms, [this, second] {
                const MonoTime send = second - advance;
                this->rig.time.at(send, [this, second, send] { sendLine(second, send); });
            });
        }
    }

    void sendLine(MonoTime second, MonoTime send)
    {
        if (!rig.modem.online())
            return;
        if (echoedSince < send - 1s)
            consecutive = 0;
        lastSend = send;
        const QDateTime utc = rig.time.systemUtc().addMSecs(
            std::chrono::duration_cast<milliseconds>(second - send + kAhead).count());
        const int delayField = int(std::chrono::round<milliseconds>(advance).count());
        const QByteArray text = ContextRig::Tf583Line(utc, measured() ? '#' : '*', delayField);
        rig.time.after(delay, [this, text] { rig.port.receive(text); });
    }

    // The service measures in whole milliseconds, as its field shows them.
    void echoBack(MonoTime sent)
    {
        echoedSince = rig.time.monotonic();
        if (++consecutive >= 3)
            advance = std::chrono::round<milliseconds>((rig.time.monotonic() - sent) / 2);
    }

    bool measured() const { return consecutive >= 3; }

    ContextRig &rig;
    MonoTime delay;
    MonoTime advance = kAssumedDelay;
    MonoTime lastSend{0};
    MonoTime echoedSince{-10s};
    int consecutive = 0;
    bool echoesArrive = true;
    QByteArray echoes; // every byte the caller sent back
};

struct Tf583Rig : ContextRig {
    Tf583Rig()
    {
        // As Options → Time leaves them once PTB (TF.583) is chosen.
        ctx.timeSettings.service = QStringLiteral("tf583");
        ctx.timeSettings.phoneNumber = QStringLiteral("+49 531 512038");
        ctx.calibrateLineDelay = true;
    }
};

class Tf583Call : public ::testing::TestWithParam<int> {};

TEST_P(Tf583Call, TakesItsTimeFromTheLinesTheServiceMeasured)
{
    const MonoTime delay = milliseconds(GetParam());
    Tf583Rig rig;
    ScriptedTf583 service(rig, delay);

    RunSyncSession(rig.ctx);

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    const ReceivedTime &got = rig.ctx.session.received;
    EXPECT_TRUE(got.calibrated);
    EXPECT_EQ(got.marker, '#');
    EXPECT_NEAR(got.offsetSeconds, 1.750, 0.0006);
    EXPECT_EQ(got.samples, KeptSampleCount(kCalibratedSeconds));
    ASSERT_TRUE(got.delayMs.has_value());
    EXPECT_EQ(*got.delayMs, GetParam());
    EXPECT_FALSE(got.advanceMs.has_value());
    EXPECT_EQ(got.leap, 0);
    EXPECT_EQ(got.dut1, 0.1);
    EXPECT_EQ(rig.view.callSummary, "Clock is 1.750 s slow; line calibrated");
    EXPECT_EQ(rig.ctx.session.timeCode.size(), 77);
    // Only flags went back, one a line, never the LF; and the echo stopped
    // with the capture.
    EXPECT_FALSE(service.echoes.isEmpty());
    EXPECT_TRUE(QByteArray(service.echoes).replace('*', "").replace('#', "").isEmpty())
        << service.echoes.data();
    EXPECT_TRUE(service.echoes.startsWith("***#")) << service.echoes.data();
    EXPECT_FALSE(rig.port.written.contains('\n'));
    EXPECT_FALSE(rig.port.echoing());
}

INSTANTIATE_TEST_SUITE_P(OneWayMs, Tf583Call, ::testing::Values(20, 80, 150));

// Without a measured delay the line's own time stands, late by what the
// assumed 50 ms did not cover; the line is reported uncalibrated however it
// was taken.
TEST(Tf583Call, UnmeasuredLinesGiveAnUncalibratedTime)
{
    const struct {
        const char *name;
        bool preference;
        bool echoesArrive;
        QByteArray echoes; // what the caller sent back in the first three lines
    } cases[] = {
        {"echoes never reach the service", true, false, "***"},
        {"calibration switched off", false, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Tf583Rig rig;
        rig.ctx.calibrateLineDelay = c.preference;
        ScriptedTf583 service(rig, 120ms);
        service.echoesArrive = c.echoesArrive;

        RunSyncSession(rig.ctx);

        ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
        const ReceivedTime &got = rig.ctx.session.received;
        EXPECT_FALSE(got.calibrated);
        EXPECT_EQ(got.marker, '*');
        EXPECT_GE(got.samples, KeptSampleCount(kLeadSeconds - 1));
        EXPECT_EQ(got.delayMs, 50);
        EXPECT_NEAR(got.offsetSeconds, 1.750 + 0.050 - 0.120, 0.0006);
        EXPECT_EQ(rig.view.callSummary, "Clock is 1.680 s slow; line not calibrated");
        EXPECT_EQ(service.echoes.left(3), c.echoes);
    }
}

// The delay field goes into calls.log, and a line without it (an older
// one, or another service's) reads as none.
TEST(Tf583Call, TheDelayIsRecordedWithTheCall)
{
    QTemporaryDir dir;
    Tf583Rig rig;
    rig.ctx.settingsDir = dir.path();
    ScriptedTf583 service(rig, 80ms);

    ASSERT_EQ(RunRecordedSyncSession(rig.ctx), QString());

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    const QList<CallEntry> entries = CallRecord(dir.path()).readLast(kHistoryRows).entries;
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].service, "TF.583");
    EXPECT_EQ(entries[0].number, "+49 531 512038");
    EXPECT_EQ(entries[0].delayMs, 80);
    EXPECT_TRUE(entries[0].calibrated);
    EXPECT_TRUE(CallEntryLine(entries[0]).endsWith(",\"clock\":\"left\",\"delayMs\":80}"))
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
    rig.feedService(ContextRig::Service::Tf583, kAhead);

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
