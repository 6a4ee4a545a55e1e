// The calibrated capture on scripted time, what may befall a NIST call: a
// service that sends each marker `advance` ms early over a line of a fixed
// one-way delay, and calibrates (advance = half the round trip, '#'
// markers) once three echoes in a row have come back (scriptedservice.h).
// The plain calibrated and uncalibrated call of each service that
// calibrates is calibratedcall_test.cpp.
#include "callevidence.h"
#include "callrecord.h"
#include "calltally.h"
#include "capture.h"
#include "contextrig.h"
#include "recordingsink.h"
#include "samplefilter.h"
#include "scriptedservice.h"
#include "syncsession.h"
#include "timesample.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// NIST's side of the line (scriptedservice.h).
struct NistCall : ScriptedService {
    NistCall(ContextRig &rig, MonoTime ahead, MonoTime delay)
        : ScriptedService(rig, LineModelOf(NistService()), ahead, delay)
    {
    }
};

struct CalibratedRig : ContextRig {
    CalibratedRig()
    {
        ctx.calibrateLineDelay = true;
        sink.clock = &time;
    }
    RecordingSink sink;
};

constexpr MonoTime kAhead = 2250ms;

TEST(CalibratedCapture, UsnoNeverEchoes)
{
    CalibratedRig rig;
    rig.ctx.timeSettings.useUsno = True;
    rig.feedService(UsnoService(), kAhead);

    RunSyncSession(rig.ctx, {rig.sink});

    ASSERT_EQ(rig.ctx.session.state, StateReceived);
    EXPECT_FALSE(rig.ctx.session.received.calibrated);
    EXPECT_EQ(rig.ctx.session.received.samples, KeptSampleCount(kLeadSeconds - 1));
    EXPECT_FALSE(rig.ctx.session.received.advanceMs.has_value());
    EXPECT_FALSE(rig.port.log.join('|').contains("echo on"));
    EXPECT_FALSE(rig.port.written.contains('*'));
}

// Bad input in the middle of the calibration is skipped: that second is no
// sample, and the call goes on gathering calibrated seconds after it.
TEST(CalibratedCapture, BadInputMidCalibrationIsSkipped)
{
    struct Case {
        const char *name;
        int bad; // the line spoilt
        std::function<QByteArray(const QByteArray &good)> spoil;
    };
    const Case cases[] = {
        {"invalid fields", 5,
         [](const QByteArray &good) { return QByteArray(good).replace("-12-", "-13-"); }},
        {"marker inside noise", 5,
         [](const QByteArray &good) { return QByteArray(good).replace("-15 ", "-#5 "); }},
        {"star inside noise", 6,
         [](const QByteArray &good) { return QByteArray(good).replace("61389", "6138*9"); }},
        {"noise before the line", 5, [](const QByteArray &good) { return "#5!x " + good; }},
        {"lost marker", 5, [](const QByteArray &good) { return good.chopped(1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalibratedRig rig;
        NistCall service(rig, 0ms, 20ms);
        QDateTime badSecond;
        service.replaceLine = [&service, &c, &badSecond](int n, const QDateTime &utc) {
            const QByteArray good = service.line(utc);
            if (n != c.bad)
                return good;
            badSecond = utc;
            return c.spoil(good);
        };

        RunSyncSession(rig.ctx, {rig.sink});

        ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
        EXPECT_TRUE(rig.view.messages.isEmpty());
        const ReceivedTime &got = rig.ctx.session.received;
        EXPECT_TRUE(got.calibrated);
        EXPECT_NEAR(got.offsetSeconds, 0, 0.0011);
        EXPECT_EQ(got.samples, KeptSampleCount(kCalibratedSeconds));
        // The bad line's second reached no sink.
        ASSERT_FALSE(rig.sink.samples.isEmpty());
        for (const TimeSample &sample : rig.sink.samples)
            EXPECT_NE(sample.serviceUtc, ToUtcTime(badSecond));
        EXPECT_FALSE(rig.port.echoing());
    }
}

// A device that vanishes ends the call at once with its own failure, not
// the service's: state 35, nothing for Update, no echo left on.
TEST(CalibratedCapture, ADeviceThatVanishesMidCalibrationFailsTheCall)
{
    CalibratedRig rig;
    NistCall service(rig, 0ms, 20ms);
    service.onSend = [&rig](int n) {
        if (n == 5)
            rig.port.vanish();
    };
    const QString codeBefore = rig.ctx.session.timeCode;

    const CallOutcome call = RunSyncSession(rig.ctx, {rig.sink});

    EXPECT_EQ(rig.ctx.session.state, StateFailed);
    EXPECT_EQ(call.failure, CallFailure::DeviceVanished);
    EXPECT_EQ(rig.view.messages, QStringList{kDeviceVanishedMessage.text});
    EXPECT_FALSE(rig.ctx.clockTickTimer.isActive());
    EXPECT_TRUE(rig.view.callSummary.isEmpty());
    EXPECT_FALSE(rig.port.echoing());
    EXPECT_TRUE(rig.ctx.session.timeCode.isEmpty() || rig.ctx.session.timeCode == codeBefore);
}

// The system clock stepped in the middle of the calibrated seconds: the
// offset is the one against the clock after the step, and no sample stamped
// before the step reaches a sink after it.
TEST(CalibratedCapture, ASystemClockStepMidCallIsNotMixedWithTheClockBeforeIt)
{
    for (const MonoTime step : {MonoTime(200ms), MonoTime(300ms), MonoTime(-2s)}) {
        SCOPED_TRACE(step.count());
        CalibratedRig rig;
        NistCall service(rig, kAhead, 80ms);
        MonoTime steppedAt{};
        service.onSend = [&](int n) {
            if (n != 6)
                return;
            rig.time.stepSystemClock(step);
            service.ahead -= step; // the service's clock goes on as it was
            steppedAt = rig.time.monotonic();
        };

        RunSyncSession(rig.ctx, {rig.sink});

        ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
        const ReceivedTime &got = rig.ctx.session.received;
        EXPECT_TRUE(got.calibrated);
        EXPECT_NEAR(got.offsetSeconds, std::chrono::duration<double>(kAhead - step).count(), 0.0011);
        EXPECT_LE(got.spreadMs, 1.0);
        EXPECT_TRUE(got.clockStepped);
        ASSERT_FALSE(rig.sink.samples.isEmpty());
        for (int i = 0; i < rig.sink.samples.size(); ++i) {
            const MonoTime clockOffset = rig.sink.elapsedArrivals[i] >= steppedAt ? kAhead - step : kAhead;
            EXPECT_NEAR(rig.sink.samples[i].offsetSeconds(),
                        std::chrono::duration<double>(clockOffset).count(), 0.0011);
        }
    }
}

// A call across an inserted leap second: the line 23:59:60 is a second like
// any other and the calibrated seconds run on across it, whether the
// kernel repeats 23:59:59 (the system clock then reads right after it) or
// does not (it is then a second ahead): neither is a step, and the call
// takes as long either way.
TEST(CalibratedCapture, ACallAcrossALeapSecondSucceeds)
{
    std::optional<int> linesSent;
    for (const bool kernelRepeats : {true, false}) {
        SCOPED_TRACE(kernelRepeats ? "the kernel repeats 23:59:59" : "the kernel does not insert it");
        CalibratedRig rig;
        // A sink that wants seven seconds keeps the call on the line across
        // the leap second.
        rig.sink.wanted = 7;
        // The system clock reads 2016-12-31 23:59:30 at the start; the leap
        // second begins 30 s in.
        const QDateTime start(QDate(2016, 12, 31), QTime(23, 59, 30), Qt::UTC);
        rig.time.stepSystemClock(ToUtcTime(start) - rig.time.systemTime());
        constexpr int kLeapAt = 30;
        if (kernelRepeats)
            rig.time.at(std::chrono::seconds(kLeapAt), [&rig] { rig.time.stepSystemClock(-1s); });
        NistCall service(rig, 0ms, 40ms);
        service.replaceLine = [&service, &rig, start](int, const QDateTime &) {
            const auto second =
                std::chrono::round<std::chrono::seconds>(rig.time.monotonic() + service.advance);
            const int count = int(second.count());
            // The inserted second is named 23:59:60; the POSIX scale names it
            // and every later second one less than the count.
            QByteArray text = service.line(start.addSecs(count < kLeapAt ? count : count - 1));
            if (count == kLeapAt)
                text.replace("23:59:59", "23:59:60");
            if (count <= kLeapAt)
                text[2 + 27] = '1'; // the leap flag, all December
            return text;
        };

        RunSyncSession(rig.ctx, {rig.sink});

        ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
        const ReceivedTime &got = rig.ctx.session.received;
        EXPECT_TRUE(got.calibrated);
        EXPECT_NEAR(got.offsetSeconds, kernelRepeats ? 0 : -1, 0.0011);
        EXPECT_FALSE(got.clockStepped);
        EXPECT_LE(got.spreadMs, 1.0);
        // The seconds the sink had took the leap second in their stride:
        // 23:59:59 and 23:59:60 (the same on the POSIX scale), then the new
        // year.
        const UtcTime newYear = ToUtcTime(QDateTime(QDate(2017, 1, 1), QTime(0, 0), Qt::UTC));
        int named235959 = 0;
        int leapFlags = 0;
        for (const TimeSample &sample : rig.sink.samples) {
            named235959 += sample.serviceUtc == newYear - 1s ? 1 : 0;
            leapFlags += sample.leap == 1 ? 1 : 0;
        }
        EXPECT_EQ(named235959, 2);
        EXPECT_GE(leapFlags, 1);
        ASSERT_FALSE(rig.sink.samples.isEmpty());
        EXPECT_GE(rig.sink.samples.back().serviceUtc, newYear);
        if (linesSent) {
            EXPECT_EQ(service.sent, *linesSent);
        }
        linesSent = service.sent;
    }
}

// A system clock that slews through the call, as chronyd's may once it has
// samples: lines are compared on the elapsed clock, so a slew is no step,
// and the offset is the one at the newest marker, unbiased by the slew.
TEST(CalibratedCapture, ASlewingSystemClockIsNoStepAndDoesNotBiasTheOffset)
{
    constexpr double kSlew = 0.050; // s/s
    constexpr MonoTime kServiceAhead = 2s;
    CalibratedRig rig;
    const UtcTime atZero = rig.time.systemTime();
    rig.time.slewSystemClock(kSlew);
    NistCall service(rig, 0ms, 80ms);
    // The service keeps true time: the system clock's at elapsed 0, on.
    service.replaceLine = [&service, &rig, atZero, kServiceAhead](int, const QDateTime &) {
        const auto second = std::chrono::round<std::chrono::seconds>(rig.time.monotonic() + service.advance);
        return service.line(ToQDateTime(atZero + second + kServiceAhead));
    };

    RunSyncSession(rig.ctx, {rig.sink});

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    const ReceivedTime &got = rig.ctx.session.received;
    EXPECT_TRUE(got.calibrated);
    ASSERT_TRUE(got.markerArrival.has_value());
    const double atTheMarker = std::chrono::duration<double>(kServiceAhead).count()
        - kSlew * std::chrono::duration<double>(*got.markerArrival).count();
    EXPECT_NEAR(got.offsetSeconds, atTheMarker, 0.002);
    EXPECT_FALSE(got.clockStepped);
    // Each sample keeps the offset of its own instant.
    ASSERT_FALSE(rig.sink.samples.isEmpty());
    for (const TimeSample &sample : rig.sink.samples) {
        const double elapsed =
            std::chrono::duration<double>(sample.systemAtMarker - atZero).count() / (1 + kSlew);
        EXPECT_NEAR(sample.offsetSeconds(),
                    std::chrono::duration<double>(kServiceAhead).count() - kSlew * elapsed, 0.002);
    }
}

// A sink that wants seven seconds keeps the call on the line for seven in a
// row, calibrated or not, and the received time is filtered from them.
TEST(CalibratedCapture, ASinkThatWantsMoreSecondsGetsThemInARow)
{
    const struct {
        const char *name;
        bool echoesArrive;
        bool calibrated;
    } cases[] = {{"calibrated", true, true}, {"echo swallowed", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CalibratedRig rig;
        rig.sink.wanted = 7;
        NistCall service(rig, kAhead, 45ms);
        service.echoesArrive = c.echoesArrive;

        RunSyncSession(rig.ctx, {rig.sink});

        ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
        EXPECT_EQ(rig.ctx.session.received.calibrated, c.calibrated);
        EXPECT_EQ(rig.ctx.session.received.samples, KeptSampleCount(7));
        ASSERT_EQ(rig.sink.samples.size(), 7);
        for (int i = 1; i < rig.sink.samples.size(); ++i) {
            EXPECT_EQ(rig.sink.samples[i].serviceUtc - rig.sink.samples[i - 1].serviceUtc, 1s);
            EXPECT_EQ(rig.sink.samples[i].calibrated, c.calibrated);
        }
    }
}

// A line that goes quiet (the service hung up) ends the call with what it
// gathered, at once: a good call when the daemon had enough for one
// measurement, else the service's failure.
TEST(CalibratedCapture, ALineThatGoesQuietEndsTheCallWithWhatItGathered)
{
    const struct {
        const char *name;
        int lines; // sent before the line goes quiet
        bool good;
    } cases[] = {{"four samples sent and more", 11, true}, {"too few for a measurement", 8, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CalibratedRig rig;
        rig.ctx.calibrateLineDelay = false;
        rig.sink.wanted = 7;
        rig.sink.needed = 4;
        NistCall service(rig, kAhead, 45ms);
        MonoTime lastLine{};
        service.replaceLine = [&](int n, const QDateTime &utc) {
            if (n > c.lines)
                return QByteArray();
            lastLine = rig.time.monotonic();
            return service.model.line(utc, '*', service.advance);
        };

        MonoTime hangingUp{};
        rig.view.onStatus["Disconnecting"] = [&] { hangingUp = rig.time.monotonic(); };

        RunSyncSession(rig.ctx, {rig.sink});

        EXPECT_EQ(rig.ctx.session.state, c.good ? StateReceived : StateFailed);
        // The quiet ended the call a few seconds after the last line, not
        // after the whole capture.
        EXPECT_LE(hangingUp - lastLine, std::chrono::seconds(kQuietSeconds) + 1s);
        EXPECT_LT(rig.sink.samples.size(), 7);
        EXPECT_LE(rig.sink.elapsedArrivals.back(), lastLine + 1s);
        if (c.good) {
            EXPECT_GE(rig.sink.samples.size(), 4);
            EXPECT_EQ(rig.ctx.session.received.samples, KeptSampleCount(int(rig.sink.samples.size())));
            EXPECT_NEAR(rig.ctx.session.received.offsetSeconds, 2.250, 0.0011);
        } else {
            EXPECT_EQ(rig.view.messages, QStringList{"Unable To Synchronize Data With NIST"});
        }
    }
}

// Two lines lost in a row leave three seconds between two markers, and the
// next comes a few milliseconds either side of them as the line's delay
// jitters: that is a noisy line, not a quiet one, and the call goes on.
TEST(CalibratedCapture, TwoLostLinesAndALateThirdAreNoQuietLine)
{
    CalibratedRig rig;
    rig.ctx.calibrateLineDelay = false;
    rig.sink.wanted = 7;
    rig.sink.needed = 4;
    NistCall service(rig, kAhead, 45ms);
    service.replaceLine = [&](int n, const QDateTime &utc) {
        return n == 9 || n == 10 ? QByteArray() : service.model.line(utc, '*', service.advance);
    };
    service.onSend = [&](int n) {
        if (n == 11)
            service.delay = 50ms;
    };

    RunSyncSession(rig.ctx, {rig.sink});

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    EXPECT_EQ(rig.sink.samples.size(), 7);
}

// On a line that spoils two seconds in four the sink's seven seconds come
// slowly: once the time is settled, the call stays past the capture's 30
// seconds for them.
TEST(CalibratedCapture, ACallThatFeedsASinkStaysOnASlowLineForItsSamples)
{
    CalibratedRig rig;
    rig.ctx.calibrateLineDelay = false;
    rig.sink.wanted = 7;
    NistCall service(rig, kAhead, 45ms);
    std::optional<MonoTime> firstLine;
    service.replaceLine = [&](int n, const QDateTime &utc) {
        firstLine = firstLine.value_or(rig.time.monotonic());
        const QByteArray good = service.model.line(utc, '*', service.advance);
        return n % 4 >= 2 ? QByteArray(good).replace("-12-", "-13-") : good;
    };

    RunSyncSession(rig.ctx, {rig.sink});

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    ASSERT_EQ(rig.sink.samples.size(), 7);
    EXPECT_GT(rig.sink.elapsedArrivals.back() - *firstLine, std::chrono::seconds(kCaptureSeconds));
    EXPECT_EQ(rig.ctx.session.received.samples, KeptSampleCount(7));
}

// calls.log tells the call as the report does: one that calibrated, lost
// the calibration and fell back to its own line is uncalibrated, with the
// report's samples and offset.
TEST(CalibratedCapture, ACallThatLostItsCalibrationIsRecordedAsTheReportTellsIt)
{
    QTemporaryDir dir;
    CalibratedRig rig;
    rig.ctx.settingsDir = dir.path();
    NistCall service(rig, kAhead, 120ms);
    service.onSend = [&service](int n) {
        if (n == 6)
            service.echoesArrive = false; // the modem stops passing echoes on
    };

    ASSERT_EQ(RunRecordedSyncSession(rig.ctx, {rig.sink}), QString());

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    const ReceivedTime &got = rig.ctx.session.received;
    EXPECT_FALSE(got.calibrated);
    bool anyCalibrated = false;
    for (const TimeSample &sample : rig.sink.samples)
        anyCalibrated = anyCalibrated || sample.calibrated;
    EXPECT_TRUE(anyCalibrated) << "the call never calibrated";
    const QList<CallEntry> entries = CallRecord(dir.path()).readLast(kHistoryRows).entries;
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries[0].calibrated);
    EXPECT_EQ(entries[0].samples, got.samples);
    ASSERT_TRUE(entries[0].offsetSeconds.has_value());
    EXPECT_NEAR(*entries[0].offsetSeconds, got.offsetSeconds, 1e-6);
}

TEST(CalibratedCapture, HangupMidCalibrationEndsQuietly)
{
    CalibratedRig rig;
    NistCall service(rig, 0ms, 80ms);
    service.onSend = [&rig](int n) {
        if (n == 4)
            rig.time.after(500ms, [&rig] { CancelSyncSession(rig.ctx); });
    };

    RunSyncSession(rig.ctx, {rig.sink});

    EXPECT_EQ(rig.ctx.session.state, StateFailed);
    EXPECT_TRUE(rig.view.messages.isEmpty());
    EXPECT_FALSE(rig.port.echoing());
    // The echo stops as the hang-up begins: the escape's guard time before
    // "+++" must be silent, and markers keep coming during its pauses.
    const qsizetype off = rig.port.log.indexOf(QRegularExpression(".* echo off"));
    const qsizetype escape = rig.port.log.indexOf(QRegularExpression(".* out \\+"));
    ASSERT_GE(off, 0);
    ASSERT_GT(escape, off);
    EXPECT_TRUE(rig.port.log.mid(off).filter(QRegularExpression(" out [*#]$")).isEmpty())
        << rig.port.log.join('|').toStdString();
}

TEST(CalibratedCapture, ASinkThatRefusesASampleFailsTheCallWithItsText)
{
    CalibratedRig rig;
    rig.sink.refusal = "chronyd is not listening";
    NistCall service(rig, kAhead, 80ms);

    RunSyncSession(rig.ctx, {rig.sink});

    EXPECT_EQ(rig.ctx.session.state, StateFailed);
    EXPECT_EQ(rig.view.messages, QStringList{"chronyd is not listening"});
    EXPECT_EQ(rig.sink.samples.size(), 1);
}

TEST(CalibratedCapture, TheSummarySaysFastForAClockAhead)
{
    ReceivedTime received;
    received.offsetSeconds = -0.2134;
    received.calibrated = true;
    received.uncertaintyMs = 2.17; // shown rounded up: never tighter than it is
    EXPECT_EQ(CallSummaryText(received),
              QStringLiteral("Clock is 0.213 s fast, \u00b1 3 ms; line calibrated"));
    received.uncertaintyMs = 0.4;
    EXPECT_EQ(CallSummaryText(received),
              QStringLiteral("Clock is 0.213 s fast, \u00b1 1 ms; line calibrated"));
    received.offsetSeconds = 0.0214;
    received.calibrated = false;
    received.uncertaintyMs = 155.0;
    EXPECT_EQ(CallSummaryText(received),
              QStringLiteral("Clock is 0.021 s slow, \u00b1 155 ms; line not calibrated"));
}

} // namespace
} // namespace tocksmith::test
