#include "driftestimate.h"

#include <QSet>

#include <cmath>

namespace tocksmith {

namespace {

constexpr double kPartsPerMillion = 1e6;
constexpr int kRateDecimals = 3;
constexpr int kPpmDecimals = 2;

bool PairCounts(double offset, double seconds)
{
    if (seconds < std::chrono::duration<double>(kShortestDriftInterval).count())
        return false;
    return std::abs(offset) / seconds * kPartsPerMillion <= kMostPlausibleDriftPpm;
}

} // namespace

std::optional<double> DriftEstimate::ppm() const
{
    if (!secondsPerDay)
        return std::nullopt;
    return *secondsPerDay / kSecondsPerDay * kPartsPerMillion;
}

DriftEstimate EstimateDrift(const QList<CallEntry> &calls)
{
    DriftEstimate drift;
    qsizetype lastSet = -1; // the set call the clock has run free since, if any
    QSet<qsizetype> counted;
    double offsetSum = 0;
    double secondsSum = 0;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const CallEntry &call = calls.at(i);
        // Whatever became of the call, the daemon has the samples it took
        // and steers the clock by them.
        if (call.kind == EntryKind::Call && call.clock.kind == ClockAction::Fed)
            lastSet = -1;
        if (!call.ok)
            continue;
        drift.lastGoodCall = call.when().toUTC();
        if (call.clock.kind != ClockAction::Set)
            continue;
        if (lastSet >= 0 && call.offsetSeconds && std::isfinite(*call.offsetSeconds)) {
            const double seconds = double(calls.at(lastSet).when().msecsTo(call.when())) / 1000.0;
            if (PairCounts(*call.offsetSeconds, seconds)) {
                offsetSum += *call.offsetSeconds;
                secondsSum += seconds;
                ++drift.intervals;
                counted << lastSet << i;
            }
        }
        lastSet = i;
    }
    if (drift.intervals > 0) {
        drift.secondsPerDay = offsetSum / secondsSum * kSecondsPerDay;
        drift.days = secondsSum / kSecondsPerDay;
        drift.calls = int(counted.size());
    }
    return drift;
}

QString DriftText(const DriftEstimate &drift)
{
    if (!drift.secondsPerDay)
        return QStringLiteral("Drift: not known yet; it takes two calls that set the clock, "
                              "an hour or more apart");
    const double rate = *drift.secondsPerDay;
    const QString magnitude = QString::number(std::abs(rate), 'f', kRateDecimals);
    QString direction;
    if (magnitude != QString::number(0.0, 'f', kRateDecimals))
        direction = rate > 0 ? QStringLiteral(" slow") : QStringLiteral(" fast");
    return QStringLiteral("Drift: %1 s/day%2 (%3 ppm), on %4 calls that set the clock")
        .arg(magnitude, direction, QString::number(std::abs(*drift.ppm()), 'f', kPpmDecimals))
        .arg(drift.calls);
}

QString LastGoodCallText(const DriftEstimate &drift, const QTimeZone &zone)
{
    if (!drift.lastGoodCall)
        return QStringLiteral("Last good call: none");
    const QDateTime at = drift.lastGoodCall->toTimeZone(zone);
    const QString zoneName = zone == QTimeZone::utc() ? QStringLiteral("UTC") : at.timeZoneAbbreviation();
    return QStringLiteral("Last good call: %1 %2")
        .arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), zoneName);
}

} // namespace tocksmith
