// Fake time for tests: a Clock and an EventPump in one. Time stands still
// until a wait sleeps; then it jumps to the next scheduled action (input
// arriving, a Hangup click) or to the wait's deadline, so a 90-second wait
// runs in microseconds and every step happens at a known instant.
#pragma once

#include "clock.h"

#include <QDateTime>
#include <functional>
#include <map>

namespace tocksmith::test {

using namespace std::chrono_literals;

class ScriptedTime : public Clock, public EventPump {
public:
    explicit ScriptedTime(QDateTime utcAtZero = QDateTime(QDate(2026, 12, 15), QTime(17, 4, 0), Qt::UTC));

    MonoTime monotonic() const override { return m_now; }
    UtcTime systemTime() const override;

    void processEvents() override;
    void waitForEvents(MonoTime deadline) override;

    // Run fn when fake time reaches t (or at the next event processing, if
    // t has passed). Actions at the same instant run in the order scheduled.
    void at(MonoTime t, std::function<void()> fn);
    void after(MonoTime delay, std::function<void()> fn) { at(m_now + delay, std::move(fn)); }
    // Moves time forward without processing events (work that takes time).
    void advance(MonoTime delay) { m_now += delay; }
    // Steps the system clock alone, as a clock change does; elapsed time
    // goes on as it was.
    void stepSystemClock(MonoTime step) { m_systemStep += step; }
    // Slews the system clock from now on by `rate` (seconds a second,
    // positive: it gains), as a time daemon does; elapsed time runs as it
    // was. 0 ends the slew.
    void slewSystemClock(double rate);

    int processCalls = 0; // processEvents and waitForEvents calls

private:
    void runDue();

    MonoTime m_now{0};
    MonoTime m_systemStep{0};
    double m_slewRate = 0;
    MonoTime m_slewSince{0};
    QDateTime m_utcAtZero;
    std::multimap<MonoTime, std::function<void()>> m_actions;
};

} // namespace tocksmith::test
