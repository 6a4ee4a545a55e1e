// What the clock has probably gathered since the last call, and whether an
// unattended run should call for it (declared in clockstability.h).
#include "clockstability.h"

#include "driftestimate.h"

#include <algorithm>
#include <cmath>

namespace tocksmith {

namespace {

constexpr double kSecondsPerHour = 3600;
constexpr double kHoursUpTo = 48 * kSecondsPerHour;
constexpr int kOffsetDecimals = 3;
constexpr double kPartsPerMillion = 1e6;
// Where the rate wanders, the end of its walk lies √2 times as far from its
// mean as its points on average (root mean square).
const double kEndOfWalk = std::sqrt(2.0);

QString OffsetTextSigned(double offset)
{
    const QString magnitude = QString::number(std::abs(offset), 'f', kOffsetDecimals);
    if (magnitude == QString::number(0.0, 'f', kOffsetDecimals))
        return magnitude + QStringLiteral(" s");
    return magnitude + (offset > 0 ? QStringLiteral(" s slow") : QStringLiteral(" s fast"));
}

QString ElapsedText(double seconds)
{
    if (seconds < kHoursUpTo)
        return QStringLiteral("%1 hours").arg(seconds / kSecondsPerHour, 0, 'f', 1);
    return QStringLiteral("%1 days").arg(seconds / kSecondsPerDay, 0, 'f', 1);
}

QString SinceText(const PredictedError &prediction)
{
    return QStringLiteral("%1 after the last call that %2")
        .arg(ElapsedText(prediction.elapsedSeconds),
             prediction.sinceSet ? QStringLiteral("set the clock") : QStringLiteral("measured the clock"));
}

// "0.084 s slow ± 0.031 s (95 %), 3.2 days after the last call that set the clock"
QString KnownValueText(const PredictedError &prediction)
{
    return QStringLiteral("%1 ± %2 s (95 %), %3")
        .arg(OffsetTextSigned(*prediction.offsetSeconds),
             QString::number(*prediction.boundSeconds, 'f', kOffsetDecimals), SinceText(prediction));
}

} // namespace

QString PredictedOffsetText(double offsetSeconds)
{
    return OffsetTextSigned(offsetSeconds);
}

QString PredictedErrorValueText(const PredictedError &prediction)
{
    return KnownValueText(prediction);
}

PredictedError PredictError(const QList<CallEntry> &calls, const QDateTime &now, const CallBound &callBound)
{
    PredictedError prediction;
    const CallEntry *since = nullptr;
    bool fedSince = false;
    for (const CallEntry &call : calls) {
        if (call.kind == EntryKind::Call && call.clock.kind == ClockAction::Fed) {
            fedSince = true;
            continue;
        }
        if (call.ok && call.offsetSeconds && std::isfinite(*call.offsetSeconds)) {
            since = &call;
            fedSince = false;
        }
    }
    if (!since) {
        prediction.unknown = QStringLiteral("no call has measured the clock yet");
        return prediction;
    }
    const QDateTime when = since->when().toUTC();
    prediction.since = when;
    prediction.sinceSet = since->clock == ClockAction::Set;
    if (fedSince) {
        prediction.unknown = QStringLiteral("a time daemon was fed after the last call that set or measured "
                                            "the clock, and may have steered it since");
        return prediction;
    }
    if (when > now) {
        prediction.unknown = QStringLiteral("the last call that set or measured the clock is dated %1 UTC, "
                                            "after now, so its age is not known")
                                 .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return prediction;
    }
    const DriftEstimate drift = EstimateDrift(calls);
    if (!drift.secondsPerDay) {
        prediction.unknown =
            QStringLiteral("the drift is not known yet; it takes two calls that set the clock, "
                           "an hour or more apart");
        return prediction;
    }
    prediction.elapsedSeconds = double(when.msecsTo(now)) / 1000.0;
    // A set leaves the clock right, to the call's own error; a call that
    // only measured leaves what it found.
    const double residual = prediction.sinceSet ? 0.0 : *since->offsetSeconds;
    prediction.offsetSeconds = residual + *drift.secondsPerDay * prediction.elapsedSeconds / kSecondsPerDay;

    // The call's own bound: as the caller has it, else as calls.log kept it.
    const std::optional<double> kept =
        since->uncertaintyMs ? std::optional<double>(*since->uncertaintyMs / 1000.0) : std::nullopt;
    const double ownBound = (callBound ? callBound(*since) : kept).value_or(0.0);
    if (prediction.elapsedSeconds == 0) {
        prediction.boundSeconds = ownBound;
        return prediction;
    }
    const ClockStability stability = EstimateStability(calls);
    const std::optional<double> deviation = stability.deviationAt(prediction.elapsedSeconds);
    if (!deviation) {
        prediction.unknown = QStringLiteral("the clock's stability is not known yet; it takes seven calls or "
                                            "more at steady intervals, an hour or more apart");
        return prediction;
    }
    const double rateError = kEndOfWalk * stability.rateErrorAt(prediction.elapsedSeconds).value_or(0.0);
    const double rate = std::max(*deviation, rateError);
    const double driftGap = std::abs(*drift.ppm() - stability.meanRatePpm) / kPartsPerMillion;
    prediction.boundSeconds = (kNormal95 * rate + driftGap) * prediction.elapsedSeconds + ownBound;
    return prediction;
}

QString PredictedErrorText(const PredictedError &prediction)
{
    if (!prediction.offsetSeconds)
        return QStringLiteral("Predicted error now: not known; %1").arg(prediction.unknown);
    if (!prediction.boundSeconds)
        return QStringLiteral("Predicted error now: %1, %2; its bound is not known: %3")
            .arg(OffsetTextSigned(*prediction.offsetSeconds), SinceText(prediction), prediction.unknown);
    return QStringLiteral("Predicted error now: %1").arg(KnownValueText(prediction));
}

} // namespace tocksmith
