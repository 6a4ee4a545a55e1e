// The error the clock has probably gathered since the last call, and the
// unattended run's choice by it: hand-computed records, what leaves nothing
// to predict, seeded records of known noise whose true offset must lie
// within the bound, and the texts.
#include "callfixtures.h"
#include "callgate.h"
#include "clockstability.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tocksmith;
using namespace tocksmith::fixtures;

namespace {

// Rates of 1 ppm for three days, then 2 ppm for three: the drift, and the
// mean rate, 1.5 ppm (0.1296 s a day). σ_y(1 day) = √(½·1/5) ppm, measured
// at one day only; the rate errors are 0.5 ppm at one day and √0.2 ppm at
// two.
const QList<CallEntry> kRateStep = {Set(0, 5.0),        Set(1, kPpmDay),     Set(2, kPpmDay),
                                    Set(3, kPpmDay),    Set(4, 2 * kPpmDay), Set(5, 2 * kPpmDay),
                                    Set(6, 2 * kPpmDay)};
const double kStepRateError = 0.5e-6;
const double kStepRateErrorTwoDays = std::sqrt(0.2) * 1e-6;
const double kRoot2 = std::sqrt(2.0);

std::optional<double> TwoMilliseconds(const CallEntry &)
{
    return 0.002;
}

// The same record, with the bound calls.log keeps for each call: 2 ms.
const QList<CallEntry> kRateStepWithItsBounds = [] {
    QList<CallEntry> calls = kRateStep;
    for (CallEntry &call : calls)
        call.uncertaintyMs = 2.0;
    return calls;
}();

TEST(PredictedError, FromTheDriftAndTheStability)
{
    // The same record with a call that only measured, 2 ppm after the last set: the mean rate is 11/7 ppm
    // over the seven intervals, the drift still 1.5, from the calls that set the clock.
    const double mean = 11.0 / 7;
    const double measuredRateError =
        std::sqrt((3 * (1 - mean) * (1 - mean) + 4 * (2 - mean) * (2 - mean)) / 7);
    const double measuredAllan = std::sqrt(0.5 / 6);
    const struct {
        const char *name;
        QList<CallEntry> calls;
        double nowDays;
        CallBound callBound;
        double offset;
        double bound;
        double sinceDays;
        bool sinceSet;
    } cases[] = {
        // √2 times the rate error (0.71 ppm) is above σ_y (0.32 ppm): the rate of the days to come need not
        // be the mean.
        {"a day after the last set",
         kRateStep,
         7,
         {},
         0.1296,
         kNormal95 * kRoot2 * kStepRateError * 86400,
         6,
         true},
        {"with the call's own bound", kRateStep, 7, TwoMilliseconds, 0.1296,
         kNormal95 * kRoot2 * kStepRateError * 86400 + 0.002, 6, true},
        {"two days: the rate error measured there",
         kRateStep,
         8,
         {},
         0.2592,
         kNormal95 * kRoot2 * kStepRateErrorTwoDays * 2 * 86400,
         6,
         true},
        // Below the shortest τ with white frequency noise's slope: the rate error grows by √2.
        {"half a day",
         kRateStep,
         6.5,
         {},
         0.0648,
         kNormal95 * kRoot2 * kStepRateError * kRoot2 * 43200,
         6,
         true},
        // Beyond the longest τ: the rate error's slope from one to two days falls, so random walk's +½
        // from two days; σ_y (0.89 ppm by then) stays below.
        {"eight days: beyond what the record measured",
         kRateStep,
         14,
         {},
         8 * 0.1296,
         kNormal95 * kRoot2 * kStepRateErrorTwoDays * 2 * 8 * 86400,
         6,
         true},
        {"at the moment of the last set: its own bound", kRateStep, 6, TwoMilliseconds, 0, 0.002, 6, true},
        {"at the moment of the last set: the bound calls.log kept",
         kRateStepWithItsBounds,
         6,
         {},
         0,
         0.002,
         6,
         true},
        // From what the measurement found, plus the drift; the bound adds the gap between the drift and
        // the mean rate.
        {"after a call that only measured",
         kRateStep + QList<CallEntry>{Measured(7, 2 * kPpmDay)},
         8,
         {},
         2 * kPpmDay + 0.1296,
         (kNormal95 * std::max(measuredAllan, kRoot2 * measuredRateError) + (mean - 1.5)) * 1e-6 * 86400,
         7,
         false},
    };
    for (const auto &c : cases) {
        const PredictedError prediction = PredictError(c.calls, Day(c.nowDays), c.callBound);
        ASSERT_TRUE(prediction.offsetSeconds.has_value()) << c.name << ": " << qPrintable(prediction.unknown);
        ASSERT_TRUE(prediction.boundSeconds.has_value()) << c.name << ": " << qPrintable(prediction.unknown);
        EXPECT_NEAR(*prediction.offsetSeconds, c.offset, 1e-9) << c.name;
        EXPECT_NEAR(*prediction.boundSeconds, c.bound, 1e-9) << c.name;
        EXPECT_EQ(prediction.since, Day(c.sinceDays)) << c.name;
        EXPECT_EQ(prediction.sinceSet, c.sinceSet) << c.name;
        EXPECT_NEAR(prediction.elapsedSeconds, (c.nowDays - c.sinceDays) * 86400, 1e-3) << c.name;
    }
}

TEST(PredictedError, NothingToPredictFrom)
{
    const struct {
        const char *name;
        QList<CallEntry> calls;
        double nowDays;
        bool offsetKnown;
        const char *unknown;
    } cases[] = {
        {"an empty record", {}, 1, false, "no call has measured the clock yet"},
        {"only failures", {Failed(0), Failed(1)}, 2, false, "no call has measured the clock yet"},
        {"a single set",
         {Set(0, 0.3)},
         1,
         false,
         "the drift is not known yet; it takes two calls that set the clock, an hour or more apart"},
        {"only calls that measured",
         {Measured(0, 0.1), Measured(1, 0.2)},
         2,
         false,
         "the drift is not known yet; it takes two calls that set the clock, an hour or more apart"},
        // chronyd took the samples and steers the clock by amounts the record does not hold.
        {"a daemon fed after the last set", kRateStep + QList<CallEntry>{Fed(7, 0.01)}, 8, false,
         "a time daemon was fed after the last call that set or measured the clock, and may have steered it "
         "since"},
        {"a daemon fed by a call that failed",
         kRateStep + QList<CallEntry>{Call(7, test::FedTo({"ntp-shm"}), {})}, 8, false,
         "a time daemon was fed after the last call that set or measured the clock, and may have steered it "
         "since"},
        // This clock runs behind, or the record's ran ahead: the age is not known.
        {"a last call dated after now", kRateStep, 5, false,
         "the last call that set or measured the clock is dated 2026-01-11 06:00:00 UTC, after now, so its "
         "age is not known"},
        // The drift from one pair, but no σ_y without seven calls.
        {"two sets: the drift without the stability",
         {Set(0, 0), Set(1, kPpmDay)},
         2,
         true,
         "the clock's stability is not known yet; it takes seven calls or more at steady intervals, an hour "
         "or more apart"},
    };
    for (const auto &c : cases) {
        const PredictedError prediction = PredictError(c.calls, Day(c.nowDays), TwoMilliseconds);
        EXPECT_EQ(prediction.offsetSeconds.has_value(), c.offsetKnown) << c.name;
        EXPECT_FALSE(prediction.boundSeconds.has_value()) << c.name;
        EXPECT_EQ(prediction.unknown, c.unknown) << c.name;
        EXPECT_TRUE(DecidePredictedCall(prediction, 1000).call) << c.name;
    }
}

// The truth against the bound: seeded clocks whose rate wanders as white
// or random-walk frequency noise, recorded for a month to five, asked half
// a day to three days after the record's last call. Leaving out the rate
// error puts the random walk's truth outside the bound in two cases of
// three; leaving out how far the end of a random walk strays, in 12 to 22 %.
TEST(PredictedError, TheTruthLiesWithinTheBound)
{
    const struct {
        const char *name;
        Noise noise;
    } noises[] = {{"white frequency noise", Noise::WhiteFrequency},
                  {"random-walk frequency noise", Noise::RandomWalkFrequency}};
    constexpr unsigned kSeeds = 40;
    for (const auto &noise : noises) {
        for (const double ahead : {0.5, 1.0, 3.0}) {
            int inside = 0;
            int predictions = 0;
            double share = 0; // of the bound the error takes up
            for (unsigned seed = 1; seed <= kSeeds; ++seed) {
                NoisyClock clock;
                clock.noise = noise.noise;
                clock.seed = seed;
                clock.days = 160;
                const NoisyRecord record = NoisyClockRecord(clock);
                for (const int cut : {30, 60, 90, 120, 150}) {
                    QList<CallEntry> made;
                    for (const CallEntry &call : record.calls) {
                        if (call.when() < Day(cut))
                            made << call;
                    }
                    const PredictedError prediction = PredictError(made, Day(cut + ahead));
                    ASSERT_TRUE(prediction.boundSeconds.has_value()) << qPrintable(prediction.unknown);
                    const double error =
                        std::abs(record.offsetAt(cut + ahead, made) - *prediction.offsetSeconds);
                    ++predictions;
                    inside += error <= *prediction.boundSeconds;
                    share += error / *prediction.boundSeconds;
                }
            }
            EXPECT_GE(inside, predictions * 9 / 10) << noise.name << ", " << ahead << " days ahead";
            // Not loose either: a normal error within a 95 % bound takes up 0.41 of it on average.
            EXPECT_GE(share / predictions, 0.2) << noise.name << ", " << ahead << " days ahead";
        }
    }
}

PredictedError Known(double offset, double bound, double elapsedDays, bool sinceSet)
{
    PredictedError prediction;
    prediction.offsetSeconds = offset;
    prediction.boundSeconds = bound;
    prediction.since = Day(0);
    prediction.sinceSet = sinceSet;
    prediction.elapsedSeconds = elapsedDays * kSecondsPerDay;
    return prediction;
}

TEST(PredictedError, CallsWhenTheClockHasProbablyDriftedPastTheThreshold)
{
    PredictedError unknown;
    unknown.unknown = QStringLiteral("no call has measured the clock yet");
    PredictedError unbounded = Known(0.0864, 0, 1, true);
    unbounded.boundSeconds.reset();
    unbounded.unknown = QStringLiteral("the clock's stability is not known yet");
    const struct {
        const char *name;
        PredictedError prediction;
        double threshold;
        bool call;
        const char *reason;
    } cases[] = {
        {"past it", Known(0.084, 0.031, 3.2, true), 0.1, true,
         "the predicted error, 0.084 s slow ± 0.031 s (95 %), 3.2 days after the last call that set the "
         "clock, may be past 0.1 s (--if-predicted-error-above 0.1)"},
        {"within it", Known(0.084, 0.031, 3.2, true), 0.2, false,
         "the predicted error, 0.084 s slow ± 0.031 s (95 %), 3.2 days after the last call that set the "
         "clock, is within 0.2 s (--if-predicted-error-above 0.2)"},
        {"a fast clock counts by its size", Known(-0.3, 0.01, 5, true), 0.25, true,
         "the predicted error, 0.300 s fast ± 0.010 s (95 %), 5.0 days after the last call that set the "
         "clock, may be past 0.25 s (--if-predicted-error-above 0.25)"},
        // 0.05 s is within 0.1 s; with its bound it may not be.
        {"the bound tips it", Known(0.05, 0.06, 0.5, false), 0.1, true,
         "the predicted error, 0.050 s slow ± 0.060 s (95 %), 12.0 hours after the last call that measured "
         "the clock, may be past 0.1 s (--if-predicted-error-above 0.1)"},
        {"just at it", Known(0.05, 0.05, 1, true), 0.1, false,
         "the predicted error, 0.050 s slow ± 0.050 s (95 %), 24.0 hours after the last call that set the "
         "clock, is within 0.1 s (--if-predicted-error-above 0.1)"},
        {"nothing known", unknown, 0.1, true,
         "the predicted error is not known: no call has measured the clock yet (--if-predicted-error-above "
         "0.1)"},
        {"no bound", unbounded, 0.1, true,
         "the predicted error is 0.086 s slow, but its bound is not known: the clock's stability is not known "
         "yet (--if-predicted-error-above 0.1)"},
        {"no threshold", Known(0, 0, 1, true), 0, true,
         "the threshold is no positive number of seconds (--if-predicted-error-above 0)"},
        {"no number", Known(0, 0, 1, true), std::nan(""), true,
         "the threshold is no positive number of seconds (--if-predicted-error-above nan)"},
    };
    for (const auto &c : cases) {
        const CallGate gate = DecidePredictedCall(c.prediction, c.threshold);
        EXPECT_EQ(gate.call, c.call) << c.name;
        EXPECT_EQ(gate.reason, c.reason) << c.name;
    }
    // On the record itself: 0.13 s gathered a day after the last set, ± 0.12 s.
    EXPECT_TRUE(DecidePredictedCall(PredictError(kRateStep, Day(7)), 0.2).call);
    EXPECT_FALSE(DecidePredictedCall(PredictError(kRateStep, Day(7)), 0.3).call);
}

TEST(PredictedError, InWords)
{
    PredictedError unknown;
    unknown.unknown = QStringLiteral("no call has measured the clock yet");
    PredictedError unbounded = Known(-0.0864, 0, 0.25, false);
    unbounded.boundSeconds.reset();
    unbounded.unknown = QStringLiteral("the clock's stability is not known yet");
    const struct {
        PredictedError prediction;
        const char *text;
    } cases[] = {
        {Known(0.084, 0.031, 3.2, true),
         "Predicted error now: 0.084 s slow ± 0.031 s (95 %), 3.2 days after the last call that set the clock"},
        {Known(0.0001, 0.002, 0.1, true),
         "Predicted error now: 0.000 s ± 0.002 s (95 %), 2.4 hours after the last call that set the clock"},
        {unbounded,
         "Predicted error now: 0.086 s fast, 6.0 hours after the last call that measured the clock; "
         "its bound is not known: the clock's stability is not known yet"},
        {unknown, "Predicted error now: not known; no call has measured the clock yet"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PredictedErrorText(c.prediction), c.text);
}

} // namespace
