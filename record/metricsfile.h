// The metrics file: how the calls are going, in the Prometheus text format
// that node_exporter's textfile collector reads, so that an administrator's
// dashboards can alarm when the modem path breaks.
//
// The figures come from the record of calls with the call just made last, as
// its calls.log line reads back, so the file, the console and the window give
// the same figures, and the count of failures in a row goes on across runs.
// The file is replaced whole (a temporary file in the same folder, renamed
// over it): the collector never reads half of one, and the temporary name
// does not end in ".prom", so the collector passes it over.
//
//   const QList<CallEntry> before = record.readLast(kEveryCall).entries;
//   record.append(entry);
//   if (QString warning = WriteMetricsFile(path, MetricsText(CallsWith(before, entry))); !warning.isEmpty())
//       tell(warning);                        // the call itself stands
//
// A skipped run writes the file too, with its line last, so that the time of
// the last check stays fresh on a machine that needs no calls.
#pragma once

#include "callrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tocksmith {

// recorded, then call as its calls.log line reads back (the start to the
// second, the offset to the microsecond).
QList<CallEntry> CallsWith(QList<CallEntry> recorded, const CallEntry &call);

// The metrics of calls (oldest first, the last call last), each with its
// HELP and TYPE lines. Times are the calls' own (CallEntry::when), so a
// call made while the clock was wrong has its true age. Every metric is a
// gauge:
//   tocksmith_last_check_timestamp_seconds    when the last run called or skipped (Unix time)
//   tocksmith_last_check_skipped              1 that run made no call, 0 it called
//   tocksmith_last_call_timestamp_seconds     start of the last call (Unix time)
//   tocksmith_last_call_success               1 received, 0 failed
//   tocksmith_last_success_timestamp_seconds  start of the last good call; 0: none yet
//   tocksmith_last_offset_seconds             the last good call's offset
//   tocksmith_last_calibrated                 1 when that call was calibrated
//   tocksmith_last_samples                    the samples that call used
//   tocksmith_consecutive_failures            failed calls since the last good one
//   tocksmith_drift_seconds_per_day           the drift estimate (positive: slow)
//   tocksmith_drift_calls                     the calls it rests on
//   tocksmith_predicted_offset_seconds        the offset gathered by the last check since the
//                                             last call that set or measured the clock
//   tocksmith_predicted_offset_bound_seconds  its 95 % bound
// A skipped run is no call: it counts as no failure and ends no run of them,
// and the last call's figures stay those of the last call. Its reason is not
// a label: it names chronyd's root distance, which changes with every run,
// and a label that changes with every run makes a new series each time; it
// is in calls.log and the run's log. Those of the last good call are left
// out while there is none, the drift while it is not known, the last call's
// while there is none, all but the failures with no run at all; the
// predicted offset while its bound is not known (the record's stability
// takes seven calls or so), as an alarm on the offset alone could not tell
// drift from noise.
QByteArray MetricsText(const QList<CallEntry> &calls);

// Replaces the file at path with text. Returns a warning when it could not;
// empty when it was written.
QString WriteMetricsFile(const QString &path, const QByteArray &text);

} // namespace tocksmith
