#include "clockstability.h"

#include "driftestimate.h"

#include <algorithm>
#include <cmath>

namespace tocksmith {

namespace {

constexpr double kPartsPerMillion = 1e6;
constexpr double kSecondsPerHour = 3600;
// Below two days a span reads better in hours.
constexpr double kHoursUpTo = 48 * kSecondsPerHour;
constexpr double kWhiteFrequencySlope = -0.5;
constexpr double kRandomWalkFrequencySlope = 0.5;
constexpr double kAgeingSlope = 1.0;
constexpr double kConfidence = 0.95;

struct Phase {
    double t = 0; // seconds since 1970 (UTC)
    double x = 0; // the offset of a clock never set, seconds
    QDateTime when;
};
using Segment = QList<Phase>;

QList<Segment> PhaseSegments(const QList<CallEntry> &calls)
{
    const double shortest = std::chrono::duration<double>(kShortestDriftInterval).count();
    QList<Segment> segments;
    bool open = false;
    double steps = 0; // added to an offset, the phase: the steps this program made, less the first offset
    for (const CallEntry &call : calls) {
        if (call.kind == EntryKind::Call && call.clock.kind == ClockAction::Fed) {
            open = false;
            continue;
        }
        if (!call.ok || !call.offsetSeconds || !std::isfinite(*call.offsetSeconds))
            continue;
        const double offset = *call.offsetSeconds;
        const QDateTime when = call.when().toUTC();
        const double t = double(when.toMSecsSinceEpoch()) / 1000.0;
        if (open) {
            const Phase &last = segments.last().last();
            const double x = offset + steps;
            const double dt = t - last.t;
            if (dt <= 0
                || (dt >= shortest && std::abs(x - last.x) / dt * kPartsPerMillion > kMostPlausibleDriftPpm))
                open = false;
            else if (dt >= shortest)
                segments.last().append({t, x, when});
        }
        // The phase starts at nought: the first offset may be years (a
        // clock that had lost its time), which would drown the milliseconds
        // after it in rounding.
        if (!open) {
            segments.append(Segment{{t, 0, when}});
            steps = -offset;
            open = true;
        }
        if (call.clock == ClockAction::Set)
            steps += offset;
    }
    return segments;
}

// The point of `segment` after `from` whose time is nearest to `target`.
qsizetype Nearest(const Segment &segment, qsizetype from, double target)
{
    const auto after = std::lower_bound(segment.begin() + from + 1, segment.end(), target,
                                        [](const Phase &p, double t) { return p.t < t; });
    qsizetype i = after - segment.begin();
    if (i == segment.size() || (i > from + 1 && target - segment[i - 1].t < segment[i].t - target))
        --i;
    return i;
}

bool NearTau(double interval, double tau)
{
    return std::abs(interval - tau) <= kTauTolerance * tau;
}

// The regularised lower incomplete gamma function P(a, x).
double LowerGamma(double a, double x)
{
    if (x <= 0)
        return 0;
    const double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
    if (x < a + 1) {
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < 1000 && term > sum * 1e-15; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return sum * front;
    }
    // The continued fraction of Q(a, x), by Lentz's method.
    constexpr double kTiny = 1e-300;
    double b = x + 1 - a;
    double c = 1 / kTiny;
    double d = 1 / b;
    double h = d;
    for (int n = 1; n < 1000; ++n) {
        const double an = -n * (n - a);
        b += 2;
        d = an * d + b;
        d = std::abs(d) < kTiny ? kTiny : d;
        c = b + an / c;
        c = std::abs(c) < kTiny ? kTiny : c;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::abs(step - 1) < 1e-15)
            break;
    }
    return 1 - front * h;
}

// The p-quantile of χ² with k degrees of freedom.
double ChiSquareQuantile(double p, int k)
{
    double low = 0;
    double high = k + 40 * std::sqrt(2.0 * k) + 100;
    for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) / 2;
        (LowerGamma(k / 2.0, mid / 2) < p ? low : high) = mid;
    }
    return (low + high) / 2;
}

std::optional<AllanPoint> AllanAt(const QList<Segment> &segments, double tau)
{
    double sum = 0;
    AllanPoint point;
    point.tauSeconds = tau;
    for (const Segment &segment : segments) {
        double freeFrom = -INFINITY; // where a term that shares no interval may start
        for (qsizetype a = 0; a + 2 < segment.size(); ++a) {
            const qsizetype b = Nearest(segment, a, segment[a].t + tau);
            const double first = segment[b].t - segment[a].t;
            if (b + 1 >= segment.size() || !NearTau(first, tau))
                continue;
            const qsizetype c = Nearest(segment, b, segment[b].t + first);
            const double second = segment[c].t - segment[b].t;
            if (!NearTau(second, tau))
                continue;
            const double y1 = (segment[b].x - segment[a].x) / first;
            const double y2 = (segment[c].x - segment[b].x) / second;
            sum += (y2 - y1) * (y2 - y1) / 2;
            ++point.terms;
            if (segment[a].t >= freeFrom) {
                ++point.independentTerms;
                freeFrom = segment[c].t;
            }
        }
    }
    if (point.independentTerms < kFewestIndependentTerms)
        return std::nullopt;
    const double variance = sum / point.terms;
    const int k = point.independentTerms;
    point.deviation = std::sqrt(variance);
    point.low = std::sqrt(variance * k / ChiSquareQuantile((1 + kConfidence) / 2, k));
    point.high = std::sqrt(variance * k / ChiSquareQuantile((1 - kConfidence) / 2, k));
    return point;
}

std::optional<RateErrorPoint> RateErrorAt(const QList<Segment> &segments, double tau, double mean)
{
    double sum = 0;
    int independent = 0;
    RateErrorPoint point;
    point.tauSeconds = tau;
    for (const Segment &segment : segments) {
        double freeFrom = -INFINITY;
        for (qsizetype a = 0; a + 1 < segment.size(); ++a) {
            const qsizetype b = Nearest(segment, a, segment[a].t + tau);
            const double interval = segment[b].t - segment[a].t;
            if (!NearTau(interval, tau))
                continue;
            const double error = (segment[b].x - segment[a].x) / interval - mean;
            sum += error * error;
            ++point.terms;
            if (segment[a].t >= freeFrom) {
                ++independent;
                freeFrom = segment[b].t;
            }
        }
    }
    if (independent < kFewestIndependentTerms)
        return std::nullopt;
    point.deviation = std::sqrt(sum / point.terms);
    return point;
}

struct TauDeviation {
    double tau;
    double deviation;
};

double LogSlope(const TauDeviation &from, const TauDeviation &to)
{
    return std::log(to.deviation / from.deviation) / std::log(to.tau / from.tau);
}

// The deviation at any τ from those measured (shortest first), by the
// rules of ClockStability::deviationAt.
std::optional<double> Extend(const QList<TauDeviation> &measured, double tau)
{
    if (measured.isEmpty() || !(tau > 0))
        return std::nullopt;
    const TauDeviation &first = measured.first();
    const TauDeviation &last = measured.last();
    if (tau <= first.tau)
        return first.deviation * std::pow(tau / first.tau, kWhiteFrequencySlope);
    if (tau >= last.tau) {
        double slope = kRandomWalkFrequencySlope;
        if (measured.size() >= 2 && measured[measured.size() - 2].deviation > 0 && last.deviation > 0)
            slope = std::clamp(LogSlope(measured[measured.size() - 2], last), kRandomWalkFrequencySlope,
                               kAgeingSlope);
        return last.deviation * std::pow(tau / last.tau, slope);
    }
    qsizetype i = 1;
    while (measured[i].tau < tau)
        ++i;
    const TauDeviation &below = measured[i - 1];
    const TauDeviation &above = measured[i];
    const double share = std::log(tau / below.tau) / std::log(above.tau / below.tau);
    if (below.deviation <= 0 || above.deviation <= 0)
        return below.deviation + share * (above.deviation - below.deviation);
    return below.deviation * std::pow(above.deviation / below.deviation, share);
}

template <typename Point>
QList<TauDeviation> Deviations(const QList<Point> &points)
{
    QList<TauDeviation> deviations;
    for (const Point &point : points)
        deviations.append({point.tauSeconds, point.deviation});
    return deviations;
}

QString SpanText(double seconds)
{
    if (seconds < kHoursUpTo) {
        const int hours = std::max(1, int(std::lround(seconds / kSecondsPerHour)));
        return hours == 1 ? QStringLiteral("an hour") : QStringLiteral("%1 hours").arg(hours);
    }
    return QStringLiteral("%1 days").arg(std::lround(seconds / kSecondsPerDay));
}

QString WanderAmount(double seconds)
{
    if (seconds < 0.01)
        return QStringLiteral("%1 ms").arg(seconds * 1000, 0, 'f', 1);
    if (seconds < 1)
        return QStringLiteral("%1 ms").arg(std::lround(seconds * 1000));
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
}

} // namespace

std::optional<double> ClockStability::deviationAt(double tauSeconds) const
{
    return Extend(Deviations(allan), tauSeconds);
}

std::optional<double> ClockStability::rateErrorAt(double tauSeconds) const
{
    return Extend(Deviations(rateError), tauSeconds);
}

ClockStability EstimateStability(const QList<CallEntry> &calls)
{
    ClockStability stability;
    const QList<Segment> segments = PhaseSegments(calls);
    QList<double> spacings;
    double longest = 0;
    double phaseSum = 0;
    double timeSum = 0;
    for (const Segment &segment : segments) {
        stability.points += int(segment.size());
        for (qsizetype i = 1; i < segment.size(); ++i) {
            const double dt = segment[i].t - segment[i - 1].t;
            spacings << dt;
            phaseSum += segment[i].x - segment[i - 1].x;
            timeSum += dt;
            stability.frequencies.append({segment[i - 1].when, segment[i].when,
                                          (segment[i].x - segment[i - 1].x) / dt * kPartsPerMillion});
        }
        longest = std::max(longest, segment.last().t - segment.first().t);
    }
    stability.segments = int(segments.size());
    if (spacings.isEmpty())
        return stability;
    stability.meanRatePpm = phaseSum / timeSum * kPartsPerMillion;
    std::sort(spacings.begin(), spacings.end());
    const qsizetype middle = spacings.size() / 2;
    stability.baseIntervalSeconds =
        spacings.size() % 2 ? spacings[middle] : (spacings[middle - 1] + spacings[middle]) / 2;
    for (double tau = stability.baseIntervalSeconds; 2 * tau <= longest * (1 + kTauTolerance); tau *= 2) {
        if (const std::optional<AllanPoint> point = AllanAt(segments, tau))
            stability.allan << *point;
        if (const std::optional<RateErrorPoint> point = RateErrorAt(segments, tau, phaseSum / timeSum))
            stability.rateError << *point;
    }
    return stability;
}

QString WanderText(const ClockStability &stability)
{
    if (stability.allan.isEmpty())
        return QStringLiteral("Between calls: not known yet; it takes seven calls or more at steady "
                              "intervals, an hour or more apart");
    const double first = stability.allan.first().tauSeconds;
    const double last = stability.allan.last().tauSeconds;
    double tau = kSecondsPerDay;
    if (first > kSecondsPerDay * (1 + kTauTolerance))
        tau = first;
    else if (last < kSecondsPerDay * (1 - kTauTolerance))
        tau = last;
    const QString span =
        tau == kSecondsPerDay ? QStringLiteral("a day") : QStringLiteral("in ") + SpanText(tau);
    return QStringLiteral("Between calls the clock wanders about %1 %2")
        .arg(WanderAmount(*stability.deviationAt(tau) * tau), span);
}

} // namespace tocksmith
