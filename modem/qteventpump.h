// The real clock and event pump. A wait's pass sleeps in the event loop until
// something happens (port input, a click, a timer) or its deadline: a timer is
// armed at the deadline and the loop is entered for one round that blocks
// until an event arrives. Nothing polls, so a waiting session costs no
// processor time.
//
// The deadline's timer runs on the elapsed clock itself (a timerfd on
// CLOCK_BOOTTIME on Linux), not on Qt's timers, which stop while the machine
// sleeps: a 90-second wait that spans a suspend ends on waking, as its
// deadline has passed, rather than 90 seconds later.
#pragma once

#include "clock.h"

#include <memory>

class QSocketNotifier;

namespace tocksmith {

class QtClock final : public Clock {
public:
    // ReadElapsed() and ReadSystemTime() (systemclocks.h): the scales the
    // serial port's arrival stamps are on.
    MonoTime monotonic() const override;
    UtcTime systemTime() const override;
};

class QtEventPump final : public EventPump {
public:
    explicit QtEventPump(const Clock &clock);
    ~QtEventPump() override;
    QtEventPump(const QtEventPump &) = delete;
    QtEventPump &operator=(const QtEventPump &) = delete;

    void processEvents() override;
    void waitForEvents(MonoTime deadline) override;

private:
    bool armWake(MonoTime left);
    void disarmWake();

    const Clock &m_clock;
    int m_wakeTimer = -1; // timerfd on the elapsed clock; -1: Qt's timers
    std::unique_ptr<QSocketNotifier> m_wakeNotifier;
};

} // namespace tocksmith
