// The 95 % bound of a call's offset, from what the call knows: worked out
// by hand for each kind of call, and what ageing and the NTP precision make
// of it.
#include "errorbound.h"

#include <gtest/gtest.h>

namespace tocksmith {
namespace {

using namespace std::chrono_literals;

FilteredOffset Kept(int samples, double stddevMs, double spreadMs)
{
    FilteredOffset filtered;
    filtered.samples = samples;
    filtered.stddevMs = stddevMs;
    filtered.spreadMs = spreadMs;
    return filtered;
}

TEST(ErrorBound, IsWhatTheCallCannotSee)
{
    struct Case {
        const char *name;
        CallBoundFacts facts;
        double boundMs;
    };
    // Half a bit at 1200 bit/s: 0.4167 ms; the stamp 0.25 ms.
    // clang-format off
    const Case cases[] = {
        // 1.5 + 4.30 × 0.3 / √3 + 0.25 + 0.4167
        {"calibrated, three seconds", {Kept(3, 0.3, 0.6), true, std::nullopt, 1200}, 1.5 + 0.7448 + 0.6667},
        // The scatter is never less than half the spread.
        {"calibrated, ten seconds close together", {Kept(10, 0.01, 1.0), true, std::nullopt, 1200}, 1.5 + 0.5 + 0.6667},
        // NIST sends 45 ms early: a line of 200 ms leaves it 155 ms late.
        {"NIST uncalibrated", {Kept(3, 0.3, 0.6), false, 45.0, 1200}, 155 + 0.7448 + 0.6667},
        // PTB assumes 50 ms.
        {"TF.583 uncalibrated", {Kept(3, 0.3, 0.6), false, 50.0, 1200}, 150 + 0.7448 + 0.6667},
        // USNO assumes no delay at all.
        {"USNO", {Kept(3, 0.3, 0.6), false, std::nullopt, 1200}, 200 + 0.7448 + 0.6667},
        // A service that assumed more than any line takes is off the other way.
        {"an advance beyond the slowest line", {Kept(1, 0, 0), false, 250.0, 1200}, 230 + 0.6667},
        // At 9600 bit/s half a bit is 0.052 ms; unknown speed counts as 300.
        {"a faster line", {Kept(1, 0, 0), true, std::nullopt, 9600}, 1.5 + 0.25 + 0.0521},
        {"speed not known", {Kept(1, 0, 0), true, std::nullopt, 0}, 1.5 + 0.25 + 1.6667},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(CallUncertaintyMs(c.facts), c.boundMs, 1e-3);
    }
}

TEST(ErrorBound, GrowsWithTheAgeOfTheReceivedTime)
{
    // Ten minutes on a clock the record measured at 20 ppm: 12 ms more.
    EXPECT_NEAR(AgedUncertaintyMs(2.0, 10min, 20.0), 14.0, 1e-9);
    EXPECT_NEAR(AgedUncertaintyMs(2.0, 10min, -20.0), 14.0, 1e-9);
    // No drift measured: a common crystal's 100 ppm.
    EXPECT_NEAR(AgedUncertaintyMs(2.0, 10min, std::nullopt), 62.0, 1e-9);
    EXPECT_NEAR(AgedUncertaintyMs(2.0, 0s, std::nullopt), 2.0, 1e-9);
}

TEST(ErrorBound, NtpPrecisionCoversTheBound)
{
    const std::pair<double, int> cases[] = {
        {1.0, -9},   // 2^-10 s = 0.98 ms would not cover it
        {0.9, -10},  // 0.98 ms does
        {2.9, -8},   // 3.9 ms
        {155.0, -2}, // 250 ms
        {0.0, -19},  // never below a microsecond
    };
    for (const auto &[ms, precision] : cases)
        EXPECT_EQ(NtpPrecisionFor(ms), precision) << ms;
}

} // namespace
} // namespace tocksmith
