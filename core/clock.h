// Time and event processing for the waits. A wait must keep the interface
// alive (a Hangup click runs nested inside it) yet sleep while nothing
// happens; both the clock and the sleeping are seams, so that tests of a
// 90-second wait advance fake time instead of waiting it out.
//
// Elapsed time runs on a clock that also counts the time the machine was
// suspended (CLOCK_BOOTTIME on Linux): a received time must age by the hour
// the lid was closed, or Update would set the clock that hour slow. Both
// clocks keep nanoseconds; an arrival stamp is good to a few microseconds,
// and nothing on its way to the clock or to a time server may round it.
#pragma once

#include <QDateTime>
#include <chrono>

namespace tocksmith {

// Elapsed time since an arbitrary origin, suspend included.
using MonoTime = std::chrono::nanoseconds;
// A UTC instant on the POSIX time scale (no leap seconds), to the nanosecond.
using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// Both clocks read together, e.g. when input arrived.
struct Stamp {
    MonoTime elapsed{0};
    UtcTime system{};
};

// Millisecond QDateTime (UTC) for a UtcTime, and back.
QDateTime ToQDateTime(UtcTime t);
UtcTime ToUtcTime(const QDateTime &t);

class Clock {
public:
    virtual ~Clock() = default;
    // Elapsed time, for ages and deadlines; unaffected by clock changes and
    // counting suspended time.
    virtual MonoTime monotonic() const = 0;
    // The system's wall clock.
    virtual UtcTime systemTime() const = 0;

    // The system's wall clock, in UTC, to the millisecond.
    QDateTime systemUtc() const { return ToQDateTime(systemTime()); }
    Stamp stamp() const { return {monotonic(), systemTime()}; }
};

class EventPump {
public:
    virtual ~EventPump() = default;
    // Process pending events once and return without sleeping.
    virtual void processEvents() = 0;
    // Sleep until an event comes (port input, a click, a timer) or the
    // monotonic deadline passes, process what came, and return. Returns at
    // once, after processing pending events, when the deadline has passed.
    virtual void waitForEvents(MonoTime deadline) = 0;
};

} // namespace tocksmith
