// Whether a call's bound tells the truth: a hundred seeded calls a row over
// modelled lines (modelledline.h), from the fastest line to nearly the
// slowest, quiet or jittering and losing lines, with and without the echo
// for the services that calibrate. In each row the true offset lies within
// the bound in at least 95 % of the calls that received the time; a
// calibrated call's bound is at most 5 ms, and an uncalibrated one's no
// more than the range of line delays allows beside the service's assumed
// delay (NIST 155 ms, TF.583 150 ms, USNO 200 ms) and 10 ms for the
// seconds' scatter and the stamp; a call with the echo whose calibrated
// seconds ran short, at most 210 ms.
#include "errorbound.h"
#include "modelledline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tocksmith::test {
namespace {

struct Kind {
    const char *name;
    const TimeService &(*service)();
    bool calibrate;
};

struct Noise {
    const char *name;
    double jitterMs;
    double asymmetryMs;
    double lostLines;
};

void PrintTo(const Kind &kind, std::ostream *os)
{
    *os << kind.name;
}
void PrintTo(const Noise &noise, std::ostream *os)
{
    *os << noise.name;
}

using Row = std::tuple<Kind, double, Noise>;

constexpr int kCallsPerRow = 100;
// The seconds' scatter and the stamp on top of the delay range.
constexpr double kScatterAndStampMs = 10;
constexpr double kMostCalibratedBoundMs = 5;

// clang-format off
const Kind kKinds[] = {
    {"nist_calibrated", NistService, true},
    {"nist_uncalibrated", NistService, false},
    {"tf583_calibrated", Tf583Service, true},
    {"tf583_uncalibrated", Tf583Service, false},
    {"usno", UsnoService, false},
};
const Noise kNoises[] = {
    {"quiet", 0.3, 0.5, 0},
    {"noisy", 0.5, 2.0, 0.1},
};
// clang-format on

// What the range of line delays allows beside the delay the service
// assumes: NIST's advance, TF.583's delay field, USNO none.
double DelayRangeMs(const TimeService &service)
{
    const double assumed = &service == &NistService() ? 45 : &service == &Tf583Service() ? 50 : 0;
    return std::max(std::abs(kLeastLineDelayMs - assumed), std::abs(kMostLineDelayMs - assumed));
}

class BoundCoverage : public ::testing::TestWithParam<Row> {};

TEST_P(BoundCoverage, HoldsTheTrueOffsetInAtLeast95PercentOfCalls)
{
    const auto &[kind, oneWayMs, noise] = GetParam();
    const TimeService &service = kind.service();
    const LineConditions line{service,        kind.calibrate,    oneWayMs,
                              noise.jitterMs, noise.asymmetryMs, noise.lostLines};
    int received = 0;
    int covered = 0;
    int calibrated = 0;
    std::vector<double> misses;
    for (int i = 0; i < kCallsPerRow; ++i) {
        const std::uint32_t seed = std::uint32_t(oneWayMs) * 100003u + std::uint32_t(i) * 7919u
            + std::uint32_t(noise.lostLines * 1000) + (kind.calibrate ? 1u : 0u);
        const ModelledCall call = RunModelledCall(line, seed);
        if (!call.received)
            continue;
        ++received;
        covered += call.covered() ? 1 : 0;
        if (!call.covered())
            misses.push_back(call.errorMs);
        if (call.calibrated) {
            ++calibrated;
            EXPECT_LE(call.boundMs, kMostCalibratedBoundMs) << "seed " << seed;
        } else if (!kind.calibrate) {
            EXPECT_LE(call.boundMs, DelayRangeMs(service) + kScatterAndStampMs) << "seed " << seed;
        } else {
            // Calibrated seconds ran short: the lines since the last echo
            // lost keep the measured advance, which a line of the range's
            // far end may be late by, and the few seconds scatter more.
            EXPECT_LE(call.boundMs, kMostLineDelayMs + kScatterAndStampMs) << "seed " << seed;
        }
    }
    // Nearly every call gets its time; the quiet line calibrates each one.
    EXPECT_GE(received, kCallsPerRow * 9 / 10);
    if (!kind.calibrate) {
        EXPECT_EQ(calibrated, 0);
    } else if (noise.lostLines == 0) {
        EXPECT_EQ(calibrated, received);
    }
    std::string missed;
    for (const double error : misses)
        missed += ' ' + std::to_string(error);
    EXPECT_GE(covered * 100, received * 95)
        << covered << " of " << received << " covered; missed by" << missed;
}

INSTANTIATE_TEST_SUITE_P(Lines, BoundCoverage,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::Values(20.0, 45.0, 100.0, 190.0),
                                            ::testing::ValuesIn(kNoises)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + '_'
                                 + std::to_string(int(std::get<1>(info.param))) + "ms_"
                                 + std::get<2>(info.param).name;
                         });

} // namespace
} // namespace tocksmith::test
