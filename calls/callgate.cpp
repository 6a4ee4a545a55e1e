#include "callgate.h"

#include <cmath>

namespace tocksmith {

namespace {

constexpr qint64 kSecondsPerDay = 24 * 60 * 60;

} // namespace

std::optional<QDateTime> LastGoodCall(const QList<CallEntry> &entries)
{
    std::optional<QDateTime> last;
    for (const CallEntry &entry : entries) {
        if (entry.ok && (!last || entry.when() > *last))
            last = entry.when();
    }
    return last;
}

CallGate DecideCall(const ChronyQuery &query, quint32 ownRefid, double maxDistance,
                    const std::optional<QDateTime> &lastGoodCall, const QDateTime &now, int atLeastEveryDays)
{
    if (!query.tracking)
        return {true, QStringLiteral("chronyd could not be asked: %1").arg(query.error)};
    const ChronyVerdict verdict = JudgeChronyTracking(*query.tracking, ownRefid, maxDistance);
    if (!verdict.synchronisedElsewhere)
        return {true, verdict.reason};
    if (atLeastEveryDays > 0) {
        if (!lastGoodCall)
            return {true,
                    QStringLiteral("%1, but no good call is recorded (--at-least-every %2)")
                        .arg(verdict.reason)
                        .arg(atLeastEveryDays)};
        // A good call dated after now was recorded by a clock that ran
        // ahead, or this one runs behind: either way its age is not known,
        // and taking it for recent would skip every run until that date.
        if (*lastGoodCall > now)
            return {true,
                    QStringLiteral("%1, but the last good call is dated %2 UTC, after now, so its age is not "
                                   "known (--at-least-every %3)")
                        .arg(verdict.reason,
                             lastGoodCall->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        .arg(atLeastEveryDays)};
        const qint64 age = lastGoodCall->secsTo(now);
        if (age >= atLeastEveryDays * kSecondsPerDay)
            return {true,
                    QStringLiteral("%1, but the last good call was %2 days ago (--at-least-every %3)")
                        .arg(verdict.reason)
                        .arg(age / kSecondsPerDay)
                        .arg(atLeastEveryDays)};
    }
    return {false, verdict.reason};
}

CallGate DecidePredictedCall(const PredictedError &prediction, double thresholdSeconds)
{
    const QString option = QStringLiteral("(--if-predicted-error-above %1)").arg(thresholdSeconds);
    if (!(thresholdSeconds > 0) || !std::isfinite(thresholdSeconds))
        return {true, QStringLiteral("the threshold is no positive number of seconds %1").arg(option)};
    if (!prediction.offsetSeconds)
        return {true,
                QStringLiteral("the predicted error is not known: %1 %2").arg(prediction.unknown, option)};
    if (!prediction.boundSeconds)
        return {true,
                QStringLiteral("the predicted error is %1, but its bound is not known: %2 %3")
                    .arg(PredictedOffsetText(*prediction.offsetSeconds), prediction.unknown, option)};
    const QString threshold = QString::number(thresholdSeconds);
    if (std::abs(*prediction.offsetSeconds) + *prediction.boundSeconds > thresholdSeconds)
        return {true,
                QStringLiteral("the predicted error, %1, may be past %2 s %3")
                    .arg(PredictedErrorValueText(prediction), threshold, option)};
    return {false,
            QStringLiteral("the predicted error, %1, is within %2 s %3")
                .arg(PredictedErrorValueText(prediction), threshold, option)};
}

} // namespace tocksmith
