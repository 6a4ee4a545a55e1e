#include "syncgates.h"

#include "callrecord.h"
#include "chronystatus.h"
#include "clockstability.h"
#include "driftestimate.h"

namespace tocksmith {

RunGate AskChronyd(const SyncOptions &options, const QString &recordDir)
{
    RunGate answer;
    answer.now = QDateTime::currentDateTimeUtc();
    answer.gate =
        DecideCall(QueryChronyTracking(options.chronycHost), RefidFromText(options.refid),
                   options.maxDistance, LastGoodCall(CallRecord(recordDir).readLast(kEveryCall).entries),
                   answer.now, options.atLeastEveryDays);
    return answer;
}

RunGate AskTheRecord(const SyncOptions &options, const QString &recordDir)
{
    RunGate answer;
    answer.now = QDateTime::currentDateTimeUtc();
    const CallHistory history = CallRecord(recordDir).readLast(kEveryCall);
    answer.warning = history.warning;
    answer.gate =
        DecidePredictedCall(PredictError(history.entries, answer.now), *options.ifPredictedErrorAbove);
    return answer;
}

} // namespace tocksmith
