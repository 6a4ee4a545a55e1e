// The record of calls as tocksmith-sync --history prints it: a table for a
// person, JSON and CSV for other programs. Figures are written with the C
// locale whatever the user's, offsets to the microsecond as calls.log keeps
// them, times in UTC (ISO 8601 with "Z"), so that a script reads every
// machine's output alike.
//
//   const QList<CallEntry> calls = record.readLast(kEveryCall).entries;
//   std::fputs(HistoryText(calls).toLocal8Bit(), stdout);   // or HistoryJson, HistoryCsv
#pragma once

#include "callrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tocksmith {

// The newest kHistoryRows calls as HistoryTable shows them, a blank line,
// then the drift estimate and the last good call, from all of calls.
QString HistoryText(const QList<CallEntry> &calls);

// One JSON object: "calls", every call as its calls.log line has it (start,
// service, number, ok, result, offset, calibrated, samples, clock, and
// uncertaintyMs, the offset's 95 % bound in ms, where it has one), oldest
// first; "drift" {"secondsPerDay", "ppm", "calls", "intervals", "days"}, the
// figures null when not known; "lastGoodCall", its start or null.
QByteArray HistoryJson(const QList<CallEntry> &calls);

// With the moment of asking: then the clock's stability and its predicted
// error now, a blank line after the last good call (StabilityText), and in
// the JSON "stability" and "predictedError" (stabilityreport.h).
QString HistoryText(const QList<CallEntry> &calls, const QDateTime &now);
QByteArray HistoryJson(const QList<CallEntry> &calls, const QDateTime &now);

// A header line, then one line per call, oldest first, with the columns it
// has always had; "answered" comes once a call names the number that
// answered, "kind" (call, skipped, cancelled) once the record holds a run
// that was not a plain call, and "uncertaintyMs" last (the offset's 95 %
// bound, ms; empty where a call has none) once a call has one, so that a
// column is never moved from where an older record had it; a skipped run leaves ok,
// calibrated and samples empty. The fields recorded since (serviceStart,
// samplesSent) are the JSON's, so that a script reading these columns by
// place still reads them. Text quoted as RFC 4180 has it where needed, no
// offset after a failure, booleans as true and false.
QByteArray HistoryCsv(const QList<CallEntry> &calls);

} // namespace tocksmith
