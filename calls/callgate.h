// Whether an unattended run needs to call at all. A call costs money; when
// chronyd already keeps good time from other sources (NTP servers, a GPS
// receiver), the run leaves the modem alone and records why. Now and then it
// calls anyway, so that a modem path that stopped working is found before
// the day it is needed.
//
//   const CallGate gate = DecideCall(QueryChronyTracking(host), RefidFromText("ACTS"), 0.1,
//                                    LastGoodCall(record.readLast(everyCall).entries),
//                                    QDateTime::currentDateTimeUtc(), 7);
//   if (!gate.call) {
//       CallEntry skipped = CallTally().entry(ctx, now, ClockAction::Left, gate.reason);
//       skipped.kind = EntryKind::Skipped;
//       record.append(skipped);
//   }
//
// When chronyd cannot be asked (not installed, not running, not answering)
// the run calls: not knowing is no reason to leave the clock alone.
#pragma once

#include "callrecord.h"
#include "chronystatus.h"
#include "clockstability.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tocksmith {

struct CallGate {
    bool call = true;
    QString reason; // why it calls, or why not
};

// When the newest call that received the time began (CallEntry::when), if
// any.
std::optional<QDateTime> LastGoodCall(const QList<CallEntry> &entries);

// atLeastEveryDays 0: no such limit. A last good call after now counts as
// one of unknown age: the run calls.
CallGate DecideCall(const ChronyQuery &query, quint32 ownRefid, double maxDistance,
                    const std::optional<QDateTime> &lastGoodCall, const QDateTime &now, int atLeastEveryDays);

// --if-predicted-error-above: call when the predicted |offset| plus its
// bound exceeds the threshold (seconds), and whenever either is not known
// (record/clockstability.h).
CallGate DecidePredictedCall(const PredictedError &prediction, double thresholdSeconds);

} // namespace tocksmith
