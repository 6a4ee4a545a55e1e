// The clock's stability from the record of calls: the phase with this
// program's own steps taken out, the frequency between calls, the Allan
// deviation against hand-computed records and against seeded records of
// white and random-walk frequency noise of known level, and the words.
#include "callfixtures.h"
#include "clockstability.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tocksmith;
using namespace tocksmith::fixtures;

namespace {

struct Rate {
    double fromDay;
    double toDay;
    double ppm;
};

struct Allan {
    double tauDays;
    double ppm;
    int terms;
    int independentTerms;
};

struct StabilityCase {
    const char *name;
    QList<CallEntry> calls;
    QList<Rate> rates;
    QList<Allan> allan;
    int points;
    int segments;
};

void PrintTo(const StabilityCase &c, std::ostream *os)
{
    *os << c.name;
}

class Stability : public ::testing::TestWithParam<StabilityCase> {};

TEST_P(Stability, FromTheRecord)
{
    const StabilityCase &c = GetParam();
    const ClockStability stability = EstimateStability(c.calls);

    ASSERT_EQ(stability.frequencies.size(), c.rates.size());
    for (qsizetype i = 0; i < c.rates.size(); ++i) {
        EXPECT_EQ(stability.frequencies[i].from, Day(c.rates[i].fromDay)) << i;
        EXPECT_EQ(stability.frequencies[i].to, Day(c.rates[i].toDay)) << i;
        EXPECT_NEAR(stability.frequencies[i].ppm, c.rates[i].ppm, 1e-9) << i;
    }
    ASSERT_EQ(stability.allan.size(), c.allan.size());
    for (qsizetype i = 0; i < c.allan.size(); ++i) {
        const AllanPoint &point = stability.allan[i];
        EXPECT_NEAR(point.tauSeconds, c.allan[i].tauDays * kSecondsPerDay, 1e-6) << i;
        EXPECT_NEAR(point.deviation * 1e6, c.allan[i].ppm, 1e-9) << i;
        EXPECT_EQ(point.terms, c.allan[i].terms) << i;
        EXPECT_EQ(point.independentTerms, c.allan[i].independentTerms) << i;
    }
    EXPECT_EQ(stability.points, c.points);
    EXPECT_EQ(stability.segments, c.segments);
}

// Rates of 1 and 2 ppm in turn: every two-sample term is ½(1 ppm)², so
// σ_y(1 day) = 1/√2 ppm. Over two days every average is 1.5 ppm, but the
// seven calls hold one two-day pair of intervals that shares none with
// another: too few, left out.
const QList<CallEntry> kAlternating = {Set(0, 5.0),        Set(1, kPpmDay),     Set(2, 2 * kPpmDay),
                                       Set(3, kPpmDay),    Set(4, 2 * kPpmDay), Set(5, kPpmDay),
                                       Set(6, 2 * kPpmDay)};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Records, Stability, ::testing::Values(
    // The first call measures whatever set the clock before it: its offset starts the phase, no rate.
    StabilityCase{"alternating_rates", kAlternating,
                  {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}},
                  {{1, std::sqrt(0.5), 5, 3}}, 7, 1},
    // A call that only measured leaves the clock: the next offset counts from the phase it found, and a
    // set after it from the offset it left. Phase 0, .0864, .2592, .3456, .5184, .6048, .6912 s: rates
    // 1 2 1 2 1 1 ppm, terms ½(1, 1, 1, 1, 0) ppm², σ = √0.4 ppm.
    StabilityCase{"measured_calls_between_sets",
                  {Set(0, 0), Measured(1, kPpmDay), Set(2, 3 * kPpmDay), Set(3, kPpmDay), Measured(4, 2 * kPpmDay),
                   Measured(5, 3 * kPpmDay), Set(6, 4 * kPpmDay)},
                  {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 1}},
                  {{1, std::sqrt(0.4), 5, 3}}, 7, 1},
    // 120 s in a day is someone setting the clock by hand: that interval is no rate and breaks the phase.
    StabilityCase{"a_clock_set_by_hand_in_between", {Set(0, 0), Set(1, kPpmDay), Set(2, 120), Set(3, kPpmDay)},
                  {{0, 1, 1}, {2, 3, 1}}, {}, 4, 2},
    // chronyd steered the clock after the call that fed it: that call is no point, and the phase starts
    // again at the next set.
    StabilityCase{"a_call_that_fed_chrony_in_between",
                  {Set(0, 0), Set(1, kPpmDay), Fed(2, 0.01), Set(3, 0.5), Set(4, 2 * kPpmDay)},
                  {{0, 1, 1}, {3, 4, 2}}, {}, 4, 2},
    // Failures touch no clock: one rate over the two days.
    StabilityCase{"a_failure_in_between", {Set(0, 0), Failed(1), Set(2, 2 * kPpmDay)}, {{0, 2, 1}}, {}, 2, 1},
    // A set within the hour is no point (its offset is mostly the calls' own error), but the step it
    // made counts: 0.0764 s measured after a 0.01 s step is 0.0864 s of phase, 1 ppm.
    StabilityCase{"a_set_within_the_hour", {Set(0, 0), Set(0.5 * kHour, 0.01), Set(1, kPpmDay - 0.01)},
                  {{0, 1, 1}}, {}, 2, 1},
    // The first call set a clock five years ahead: the rate runs from its service start, a day.
    StabilityCase{"a_call_that_set_a_clock_years_ahead", {SetWhileAhead(0, 5), Set(1, kPpmDay)},
                  {{0, 1, 1}}, {}, 2, 1},
    // A line dated before the one it follows: its clock or that one's was wrong, so the phase breaks.
    StabilityCase{"a_call_dated_before_the_last", {Set(0, 0), Set(2, 2 * kPpmDay), Set(1, kPpmDay)},
                  {{0, 2, 1}}, {}, 3, 2},
    StabilityCase{"a_single_call", {Set(0, 0.3)}, {}, {}, 1, 1},
    StabilityCase{"only_failures", {Failed(0), Failed(1)}, {}, {}, 0, 0},
    StabilityCase{"an_empty_record", {}, {}, {}, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

// χ² quantiles from the tables: the 95 % interval of σ_y over k degrees is
// σ·√(k/χ²(0.975, k)) to σ·√(k/χ²(0.025, k)).
TEST(Stability, IntervalFromTheChiSquareOfTheIndependentTerms)
{
    const AllanPoint point = EstimateStability(kAlternating).allan.value(0);
    ASSERT_EQ(point.independentTerms, 3);
    EXPECT_NEAR(point.low / point.deviation, std::sqrt(3 / 9.348), 1e-3);
    EXPECT_NEAR(point.high / point.deviation, std::sqrt(3 / 0.2158), 2e-3);

    // Wilson and Hilferty's cube root is good to a few parts in a thousand at many degrees.
    const auto chiSquare = [](double z, int k) {
        return k * std::pow(1 - 2.0 / (9 * k) + z * std::sqrt(2.0 / (9 * k)), 3);
    };
    for (const AllanPoint &many : EstimateStability(NoisyCalls({})).allan) {
        const int k = many.independentTerms;
        if (k < 30)
            continue;
        EXPECT_NEAR(many.low / many.deviation, std::sqrt(k / chiSquare(kNormal95, k)), 3e-3) << k;
        EXPECT_NEAR(many.high / many.deviation, std::sqrt(k / chiSquare(-kNormal95, k)), 3e-3) << k;
    }
}

// Seeded records of a clock whose frequency wanders hour by hour, called
// once a day at a timer's spread of hours, a call in twelve failing, a
// quarter only measuring: at every τ the true σ_y lies within the interval
// reported about as often as its 95 % says (it is conservative: more often),
// and the estimates follow the noise's power law.
TEST(Stability, FollowsThePowerLawOfKnownNoise)
{
    const struct {
        const char *name;
        Noise noise;
        double slope;
    } cases[] = {
        {"white frequency noise", Noise::WhiteFrequency, -0.5},
        {"random-walk frequency noise", Noise::RandomWalkFrequency, 0.5},
    };
    constexpr unsigned kSeeds = 20;
    for (const auto &c : cases) {
        int inside = 0;
        int estimates = 0;
        double slopes = 0;
        for (unsigned seed = 1; seed <= kSeeds; ++seed) {
            NoisyClock clock;
            clock.noise = c.noise;
            clock.seed = seed;
            const ClockStability stability = EstimateStability(NoisyCalls(clock));
            ASSERT_GE(stability.allan.size(), 6) << c.name << " seed " << seed;
            EXPECT_NEAR(stability.baseIntervalSeconds, kSecondsPerDay, 3600) << c.name;
            // The slope on log scales, each τ weighed by its degrees of freedom.
            double w = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (const AllanPoint &point : stability.allan) {
                const double truth = clock.deviation(point.tauSeconds);
                ++estimates;
                inside += truth >= point.low && truth <= point.high;
                const double k = point.independentTerms;
                const double x = std::log(point.tauSeconds);
                const double y = std::log(point.deviation);
                w += k;
                sx += k * x;
                sy += k * y;
                sxx += k * x * x;
                sxy += k * x * y;
            }
            const double slope = (w * sxy - sx * sy) / (w * sxx - sx * sx);
            EXPECT_NEAR(slope, c.slope, 0.2) << c.name << " seed " << seed;
            slopes += slope;
        }
        EXPECT_GE(inside, estimates * 9 / 10) << c.name;
        EXPECT_NEAR(slopes / kSeeds, c.slope, 0.05) << c.name;
    }
}

// The drift and the steps this program made are no wander: a record whose
// every call set the clock, one whose every call only measured it, and the
// same clock without its drift give the same σ_y; the rates differ by the
// drift alone.
TEST(Stability, TheDriftAndTheProgramsOwnStepsCancel)
{
    NoisyClock setting;
    setting.measuredShare = 0;
    NoisyClock measuring = setting;
    measuring.setNever = true;
    NoisyClock steady = setting;
    steady.drift = 0;

    const ClockStability set = EstimateStability(NoisyCalls(setting));
    const ClockStability measured = EstimateStability(NoisyCalls(measuring));
    const ClockStability still = EstimateStability(NoisyCalls(steady));
    ASSERT_FALSE(set.allan.isEmpty());
    for (const ClockStability *other : {&measured, &still}) {
        ASSERT_EQ(other->allan.size(), set.allan.size());
        for (qsizetype i = 0; i < set.allan.size(); ++i) {
            EXPECT_NEAR(other->allan[i].deviation, set.allan[i].deviation, set.allan[i].deviation * 1e-6)
                << i;
            EXPECT_EQ(other->allan[i].terms, set.allan[i].terms) << i;
        }
        ASSERT_EQ(other->frequencies.size(), set.frequencies.size());
    }
    for (qsizetype i = 0; i < set.frequencies.size(); ++i) {
        EXPECT_NEAR(measured.frequencies[i].ppm, set.frequencies[i].ppm, 1e-6) << i;
        EXPECT_NEAR(set.frequencies[i].ppm - still.frequencies[i].ppm, setting.drift * 1e6, 1e-6) << i;
    }
}

ClockStability StabilityMeasured(QList<std::pair<double, double>> daysAndPpm)
{
    ClockStability stability;
    for (const auto &[days, ppm] : daysAndPpm) {
        AllanPoint point;
        point.tauSeconds = days * kSecondsPerDay;
        point.deviation = ppm * 1e-6;
        stability.allan << point;
    }
    return stability;
}

// Between the measured τ along the line on log scales; below them with
// white frequency noise's slope; beyond them with the last slope, no less
// than random-walk frequency noise's and no more than ageing's.
TEST(Stability, DeviationAtAnyTau)
{
    const struct {
        const char *name;
        ClockStability stability;
        double tauDays;
        double ppm;
    } cases[] = {
        {"a measured tau", StabilityMeasured({{1, 0.5}, {2, 0.4}}), 2, 0.4},
        {"between two: the geometric mean", StabilityMeasured({{1, 0.9}, {4, 0.1}}), 2, 0.3},
        {"below the shortest", StabilityMeasured({{1, 0.5}, {2, 0.4}}), 0.25, 1.0},
        {"beyond, falling: random walk's rise", StabilityMeasured({{1, 0.5}, {2, 0.4}}), 8, 0.8},
        {"beyond, rising: its own slope", StabilityMeasured({{1, 0.5}, {4, 1.5}}), 64,
         1.5 * std::pow(16, std::log(3) / std::log(4))},
        {"beyond, rising steeply: no more than ageing", StabilityMeasured({{1, 0.1}, {2, 0.8}}), 8, 3.2},
        {"beyond a single tau", StabilityMeasured({{1, 0.5}}), 4, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(c.stability.deviationAt(c.tauDays * kSecondsPerDay).value_or(-1), c.ppm * 1e-6, 1e-12)
            << c.name;
    EXPECT_FALSE(ClockStability{}.deviationAt(kSecondsPerDay).has_value());
}

TEST(Stability, WanderInWords)
{
    const struct {
        ClockStability stability;
        const char *text;
    } cases[] = {
        {StabilityMeasured({{1, 0.5}, {2, 0.4}}), "Between calls the clock wanders about 43 ms a day"},
        // A day between the measured τ: σ_y there, on the line between them.
        {StabilityMeasured({{0.5, 1.0}, {2, 0.25}}), "Between calls the clock wanders about 43 ms a day"},
        {StabilityMeasured({{1, 0.01}}), "Between calls the clock wanders about 0.9 ms a day"},
        {StabilityMeasured({{1, 20}}), "Between calls the clock wanders about 1.7 s a day"},
        // Calls every six hours for a week: the longest τ, in its own words.
        {StabilityMeasured({{0.25, 1.0}, {0.5, 0.7}}), "Between calls the clock wanders about 30 ms in 12 hours"},
        // Weekly calls: the shortest.
        {StabilityMeasured({{7, 0.5}, {14, 0.7}}), "Between calls the clock wanders about 302 ms in 7 days"},
        {ClockStability{},
         "Between calls: not known yet; it takes seven calls or more at steady intervals, an "
         "hour or more apart"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WanderText(c.stability), c.text);
}

} // namespace
