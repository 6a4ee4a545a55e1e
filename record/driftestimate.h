// How fast the system clock wanders, from the record of calls.
//
// A call that sets the clock leaves it right. Until something else moves it,
// the clock then runs free, and the next call that sets it finds the offset
// gathered since: that offset over the interval between the two calls' starts
// is one measurement of the drift. The starts are the service's where the
// record has them (CallEntry::when): the system's start of a call that set a
// clock years wrong would give the pair a span the clock never ran. Pairs
// follow the record's order:
//
//   - a pair is two calls that set the clock with no other set between them
//     (A set, B set, C set gives A-B and B-C, never A-C);
//   - calls that only measured (clock left) or failed between them touch no
//     clock and are passed over: a day of failures only makes the interval
//     longer, and the pair still counts with its whole length;
//   - a call that fed a time daemon (chronyd, or ntpd through shared
//     memory) between them ends the pair: the daemon steers the clock from
//     then on, so the next set measures the daemon, not the drift. That
//     holds for a call that failed after feeding a few samples too. Such a
//     call starts no pair, and closes none: like a call that left the
//     clock, it only measured, and a clock the daemon may be steering
//     already;
//   - a pair shorter than kShortestDriftInterval is left out (its offset is
//     mostly the calls' own error, tens of milliseconds uncalibrated), and so
//     is one beyond kMostPlausibleDriftPpm: a clock set by hand or by another
//     program between the calls, not a drift a running clock can have.
//
// The estimate is the sum of the pairs' offsets over the sum of their
// intervals, so a pair weighs by its length: a week's offset says more than
// an hour's. The first set call in the record measures whatever set the
// clock before it and starts the first pair only. Offsets keep their sign
// (service time minus system time): a positive drift is a clock that falls
// behind, a slow clock.
//
//   const DriftEstimate drift = EstimateDrift(record.readLast(kEveryCall).entries);
//   std::puts(qPrintable(DriftText(drift)));
#pragma once

#include "callrecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <limits>
#include <optional>

namespace tocksmith {

// readLast(kEveryCall): the whole record, which its cap keeps to a few
// thousand calls.
inline constexpr int kEveryCall = std::numeric_limits<int>::max();

inline constexpr std::chrono::hours kShortestDriftInterval{1};
// The kernel steers the clock's frequency by at most 500 ppm; a crystal
// worse than that is broken, not drifting.
inline constexpr double kMostPlausibleDriftPpm = 500.0;
inline constexpr double kSecondsPerDay = 86400.0;

struct DriftEstimate {
    std::optional<double> secondsPerDay;   // none: no pair counts yet
    int calls = 0;                         // distinct calls in the pairs that count
    int intervals = 0;                     // pairs that count
    double days = 0;                       // their intervals, summed
    std::optional<QDateTime> lastGoodCall; // when (UTC) the newest call that received the time began

    // Parts per million of the clock's rate; none with secondsPerDay.
    std::optional<double> ppm() const;
};

// calls oldest first, as CallRecord reads them.
DriftEstimate EstimateDrift(const QList<CallEntry> &calls);

// "Drift: 0.432 s/day slow (5.00 ppm), on 12 calls that set the clock", or
// why there is no figure yet. The window, the console and the metrics file
// show the same figure.
QString DriftText(const DriftEstimate &drift);
// "Last good call: 2026-12-16 07:11:46 UTC" in that zone, or "none".
QString LastGoodCallText(const DriftEstimate &drift, const QTimeZone &zone = QTimeZone::utc());

} // namespace tocksmith
