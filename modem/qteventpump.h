// The real clock and event pump. A wait's pass sleeps in the event loop until
// something happens (port input, a click, a timer) or its deadline: a timer is
// armed at the deadline and the loop is entered for one round that blocks
// until an event arrives. Nothing polls, so a waiting session costs no
// processor time.
#pragma once

#include "clock.h"

namespace tocksmith {

class QtClock final : public Clock {
public:
    // CLOCK_BOOTTIME where there is one (steady_clock elsewhere): elapsed
    // time is unaffected when the system clock is set, and counts suspend.
    MonoTime monotonic() const override;
    UtcTime systemTime() const override;
};

class QtEventPump final : public EventPump {
public:
    explicit QtEventPump(const Clock &clock);
    void processEvents() override;
    void waitForEvents(MonoTime deadline) override;

private:
    const Clock &m_clock;
};

} // namespace tocksmith
