#include "uncertainty.h"

#include <algorithm>
#include <cmath>

namespace tocksmith {

double AgedUncertaintyMs(double callUncertaintyMs, std::chrono::nanoseconds age,
                         std::optional<double> driftPpm)
{
    const double ageMs = std::chrono::duration<double, std::milli>(age).count();
    const double ppm = driftPpm ? std::abs(*driftPpm) : kUnknownDriftPpm;
    return callUncertaintyMs + std::abs(ageMs) * ppm * 1e-6;
}

double ReceivedUncertaintyMs(const ReceivedTime &received, std::optional<double> driftPpm, MonoTime now)
{
    const MonoTime age = received.markerArrival ? now - *received.markerArrival : MonoTime(0);
    return AgedUncertaintyMs(received.uncertaintyMs, age, driftPpm);
}

int NtpPrecisionFor(double uncertaintyMs)
{
    const double seconds = std::max(uncertaintyMs, 1e-3) / 1000; // a microsecond at the least
    return int(std::ceil(std::log2(seconds)));
}

QString UncertaintyText(double uncertaintyMs, QStringView plusMinus)
{
    // A hair above a whole millisecond is float noise of the sum, not a
    // millisecond more.
    const double whole = std::max(1.0, std::ceil(uncertaintyMs - 1e-6));
    return plusMinus.toString() + QStringLiteral(" %1 ms").arg(whole, 0, 'f', 0);
}

} // namespace tocksmith
