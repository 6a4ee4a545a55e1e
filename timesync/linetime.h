// What a sound time code says, read strictly by its service's reader
// (timeservice.h), and how two such lines stand to each other in time.
#pragma once

#include "clock.h"
#include "leap.h"

#include <QtGlobal>
#include <optional>

namespace tocksmith {

// What a sound time code says.
struct LineTime {
    // The instant the line names, on the POSIX scale of the system clock:
    // 23:59:60 reads as 23:59:59, the second that scale repeats.
    UtcTime utc{};
    // The line names 23:59:60, an inserted leap second itself.
    bool leapSecond = false;
    // The leap second the line announces for the end of its month, the
    // advance of its marker (ms) and DUT1 (s); none where the service does
    // not send them.
    std::optional<Leap> leap;
    std::optional<double> advanceMs;
    std::optional<double> dut1;
    // The line delay the service says it assumed or measured (ms), where
    // the line carries it in a field of its own.
    std::optional<double> delayMs;

    // The leap second the line tells of: announced, or being inserted.
    Leap leapAhead() const { return leapSecond ? LeapInsertSecond : leap.value_or(LeapNone); }
};

// Seconds from an earlier line's instant to a later one's as a clock that
// counts every second would measure them: a leap second either line tells
// of, falling between them, is counted.
qint64 SecondsBetween(const LineTime &earlier, const LineTime &later);
// The first instant of the month after the one of `t` (UTC).
UtcTime StartOfNextMonth(UtcTime t);

} // namespace tocksmith
