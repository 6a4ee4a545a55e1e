// Time and event processing for the waits. A wait must keep the interface
// alive (a Hangup click runs nested inside it) yet sleep while nothing
// happens; both the clock and the sleeping are seams, so that tests of a
// 90-second wait advance fake time instead of waiting it out.
#pragma once

#include <QDateTime>
#include <chrono>

namespace tocksmith {

using MonoTime = std::chrono::nanoseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time, for elapsed time; unaffected by clock changes.
    virtual MonoTime monotonic() const = 0;
    // The system's wall clock, in UTC, to the millisecond.
    virtual QDateTime systemUtc() const = 0;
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
