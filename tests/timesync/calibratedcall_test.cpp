// A call to each service that calibrates, on scripted time, over a line of
// a fixed one-way delay (scriptedservice.h): with the echo the call takes its
// time from the seconds the service measured, whatever the delay; without
// it (no echo, echoes lost, the preference off) from its own confirmed
// seconds, uncalibrated, late by what the service's assumed advance did not
// cover. One table row a service.
#include "callevidence.h"
#include "capture.h"
#include "contextrig.h"
#include "recordingsink.h"
#include "samplefilter.h"
#include "scriptedservice.h"
#include "syncsession.h"
#include "timesample.h"

#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// A service's call in these tests: its line model, its clock ahead of the
// system's, how close the offset must come, and where the line tells the
// delay it took (NIST's advance, TF.583's delay field).
struct ServiceCall {
    const LineModel &model;
    MonoTime ahead;
    double tolerance;
    void (*expectDelayField)(const ReceivedTime &got, int delayMs);
};

void PrintTo(const ServiceCall &c, std::ostream *os)
{
    *os << c.model.name;
}

// clang-format off
const ServiceCall kServiceCalls[] = {
    {LineModelOf(NistService()), 2250ms, 0.0011, [](const ReceivedTime &got, int delayMs) {
         ASSERT_TRUE(got.advanceMs.has_value());
         EXPECT_NEAR(*got.advanceMs, delayMs, 0.11);
     }},
    {LineModelOf(Tf583Service()), 1750ms, 0.0006, [](const ReceivedTime &got, int delayMs) {
         ASSERT_TRUE(got.delayMs.has_value());
         EXPECT_EQ(*got.delayMs, delayMs);
         EXPECT_FALSE(got.advanceMs.has_value());
     }},
};
// clang-format on

double Seconds(MonoTime t)
{
    return std::chrono::duration<double>(t).count();
}

QString SummaryText(MonoTime ahead, int boundMs, bool calibrated)
{
    return QStringLiteral("Clock is %1 s slow, \u00b1 %2 ms; line %3")
        .arg(Seconds(ahead), 0, 'f', 3)
        .arg(boundMs)
        .arg(calibrated ? QStringLiteral("calibrated") : QStringLiteral("not calibrated"));
}

struct ServiceCallRig : ContextRig {
    explicit ServiceCallRig(const TimeService &service)
    {
        chooseService(service);
        ctx.calibrateLineDelay = true;
        sink.clock = &time;
    }
    RecordingSink sink;
};

class CalibratedCall : public ::testing::TestWithParam<std::tuple<ServiceCall, int>> {};

TEST_P(CalibratedCall, TakesTheOffsetFromCalibratedSecondsWhateverTheLineDelay)
{
    const auto &[call, delayMs] = GetParam();
    ServiceCallRig rig(call.model.service);
    ScriptedService service(rig, call.model, call.ahead, milliseconds(delayMs));

    RunSyncSession(rig.ctx, {rig.sink});

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    const ReceivedTime &got = rig.ctx.session.received;
    EXPECT_TRUE(got.calibrated);
    EXPECT_EQ(got.marker, '#');
    EXPECT_NEAR(got.offsetSeconds, Seconds(call.ahead), call.tolerance);
    EXPECT_EQ(got.samples, KeptSampleCount(kCalibratedSeconds));
    EXPECT_LE(got.spreadMs, 1.0);
    call.expectDelayField(got, delayMs);
    EXPECT_EQ(got.leap, 0);
    EXPECT_EQ(got.dut1, 0.1);
    const std::chrono::duration<double, std::milli> markerOffset =
        ToUtcTime(got.markerUtc) - got.systemAtMarker;
    EXPECT_NEAR(markerOffset.count(), Seconds(call.ahead) * 1000, 1);
    // The calibration's residual, the stamp and half a bit at the scripted
    // modem's 9600 bit/s.
    EXPECT_EQ(rig.view.callSummary, SummaryText(call.ahead, 2, true));
    EXPECT_EQ(rig.ctx.session.timeCode.size(), call.model.service.timeCodeLength);
    // Once the time was settled, every calibrated second went to the sink as
    // its marker arrived, the second placed where it began on the line.
    ASSERT_FALSE(rig.sink.samples.isEmpty());
    for (int i = 0; i < rig.sink.samples.size(); ++i) {
        EXPECT_TRUE(rig.sink.samples[i].calibrated);
        // A second alone: the residual, the stamp, half a bit at 9600 bit/s.
        EXPECT_NEAR(rig.sink.samples[i].uncertaintyMs, 1.5 + 0.25 + 0.052, 0.001);
        EXPECT_NEAR(rig.sink.samples[i].offsetSeconds(), Seconds(call.ahead), call.tolerance);
        EXPECT_EQ(rig.sink.samples[i].systemAtMarker,
                  rig.sink.arrivals[i] - rig.characterLateness(call.model.service));
    }
    EXPECT_EQ(rig.sink.samples.back().serviceUtc, ToUtcTime(got.markerUtc));
    // Only markers went back, one a line, straight from the read that
    // brought them, never the line's other bytes; the echo stopped with the
    // capture.
    EXPECT_TRUE(QByteArray(service.echoes).replace('*', "").replace('#', "").isEmpty())
        << service.echoes.data();
    EXPECT_TRUE(service.echoes.startsWith("***#")) << service.echoes.data();
    EXPECT_GE(service.echoes.count('#'), kCalibratedSeconds);
    EXPECT_FALSE(rig.port.written.contains('\n'));
    EXPECT_FALSE(rig.port.echoing());
}

INSTANTIATE_TEST_SUITE_P(OneWayMs, CalibratedCall,
                         ::testing::Combine(::testing::ValuesIn(kServiceCalls),
                                            ::testing::Values(20, 80, 150)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).model.name) + '_'
                                 + std::to_string(std::get<1>(info.param));
                         });

// A way of calling that leaves the line uncalibrated.
struct UncalibratedWay {
    const char *name;
    const ServiceCall &call;
    bool echoCapable;
    bool echoesArrive;
    bool preference;
    bool waitsForCalibration; // the call waits out the calibration's time
    QByteArray echoes;        // what the caller sent back in the first three lines
    int boundMs;              // the summary's bound, rounded up
};

void PrintTo(const UncalibratedWay &c, std::ostream *os)
{
    *os << c.name;
}

class UncalibratedCall : public ::testing::TestWithParam<UncalibratedWay> {};

// Without calibration the confirmed seconds' own time stands, late by the
// delay the service did not cover: the delay less its assumed advance.
TEST_P(UncalibratedCall, EndsWithItsConfirmedSeconds)
{
    const UncalibratedWay &c = GetParam();
    const ServiceCall &call = c.call;
    ServiceCallRig rig(call.model.service);
    rig.ctx.calibrateLineDelay = c.preference;
    rig.port.echoCapable = c.echoCapable;
    ScriptedService service(rig, call.model, call.ahead, 120ms);
    service.echoesArrive = c.echoesArrive;

    RunSyncSession(rig.ctx, {rig.sink});

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    const ReceivedTime &got = rig.ctx.session.received;
    EXPECT_FALSE(got.calibrated);
    EXPECT_EQ(got.marker, '*');
    EXPECT_GE(got.samples, KeptSampleCount(kLeadSeconds - 1));
    const MonoTime late = 120ms - call.model.assumedAdvance;
    EXPECT_NEAR(got.offsetSeconds, Seconds(call.ahead - late), call.tolerance);
    call.expectDelayField(got,
                          int(std::chrono::duration_cast<milliseconds>(call.model.assumedAdvance).count()));
    // Bound by the slowest line's delay less the advance the service assumed.
    EXPECT_EQ(rig.view.callSummary, SummaryText(call.ahead - late, c.boundMs, false));
    for (const TimeSample &sample : rig.sink.samples) {
        EXPECT_FALSE(sample.calibrated);
        EXPECT_GT(sample.uncertaintyMs, c.boundMs - 1);
    }
    EXPECT_EQ(service.echoes.left(3), c.echoes);
    // Waiting for a calibration that never comes costs the 12 seconds.
    EXPECT_EQ(service.sent >= 2 + kCalibrationSeconds, c.waitsForCalibration) << service.sent;
}

// clang-format off
const UncalibratedWay kUncalibratedWays[] = {
    {"nist_modem_cannot_echo", kServiceCalls[0], false, true, true, false, "", 156},
    {"nist_echoes_garbled_on_the_way", kServiceCalls[0], true, false, true, true, "***", 156},
    {"nist_preference_off", kServiceCalls[0], true, true, false, false, "", 156},
    {"tf583_echoes_never_reach_the_service", kServiceCalls[1], true, false, true, true, "***", 151},
    {"tf583_calibration_switched_off", kServiceCalls[1], true, true, false, false, "", 151},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Ways, UncalibratedCall, ::testing::ValuesIn(kUncalibratedWays),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tocksmith::test
