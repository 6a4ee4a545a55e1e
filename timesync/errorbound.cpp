#include "errorbound.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tocksmith {

namespace {

// The slowest line a service answers on.
constexpr qint32 kSlowestBitRate = 300;

// Student's t for a two-sided 95 % interval, by degrees of freedom 1 to 15;
// beyond them the normal distribution's 1.96 is near enough.
constexpr std::array kStudentT95 = {12.71, 4.30, 3.18, 2.78, 2.57, 2.45, 2.36, 2.31,
                                    2.26,  2.23, 2.20, 2.18, 2.16, 2.14, 2.13};

double StudentT95(int degreesOfFreedom)
{
    if (degreesOfFreedom < 1)
        return kStudentT95.front();
    if (degreesOfFreedom > int(kStudentT95.size()))
        return 1.96;
    return kStudentT95[std::size_t(degreesOfFreedom - 1)];
}

double ScatterMs(const FilteredOffset &filtered)
{
    if (filtered.samples < 2)
        return filtered.spreadMs / 2;
    const double ofTheMean =
        StudentT95(filtered.samples - 1) * filtered.stddevMs / std::sqrt(double(filtered.samples));
    return std::max(ofTheMean, filtered.spreadMs / 2);
}

double HalfABitMs(qint32 bitRate)
{
    return 500.0 / double(bitRate > 0 ? bitRate : kSlowestBitRate);
}

} // namespace

double CallUncertaintyMs(const CallBoundFacts &facts)
{
    const double stamp = kStampMs + HalfABitMs(facts.bitRate) + facts.unplacedCharacterMs;
    const double scatter = ScatterMs(facts.filtered);
    if (facts.calibrated)
        return kCalibrationResidualMs + scatter + stamp;
    const double assumed = facts.assumedDelayMs.value_or(0);
    const double delay =
        std::max(std::abs(kLeastLineDelayMs - assumed), std::abs(kMostLineDelayMs - assumed));
    return delay + scatter + stamp;
}

} // namespace tocksmith
