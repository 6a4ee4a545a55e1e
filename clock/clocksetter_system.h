// The real way of setting the clock on this platform. On Linux timedated is
// asked first, so that the desktop's authorisation and its automatic time
// synchronisation are respected; only where timedated is not on the bus is
// the clock set directly, which needs the right to set it. On Windows the
// clock is set with the process's own rights, or by the console helper
// started with administrator rights (windowsclocksetter.h).
#pragma once

#include "clocksetter.h"

#include <memory>

namespace tocksmith {

class Clock;
class EventPump;

// Whether the setter may ask the user for the rights the program lacks. The
// window program may: on Windows it then starts its console helper with
// administrator rights (the UAC prompt). A console run never asks, as it may
// be unattended. On Linux timedated's authorisation dialog decides either
// way.
enum class RightsPrompt { Never, Offered };

// A wait for the system's answer goes on through the pump, so that the window
// stays alive; the pump and the clock outlive the setter.
std::unique_ptr<ClockSetter> MakeSystemClockSetter(EventPump &pump, const Clock &clock,
                                                   RightsPrompt prompt = RightsPrompt::Never);

#ifndef Q_OS_WIN
class TimedatedClockSetter;

class TimedatedFirstClockSetter final : public ClockSetter {
public:
    // clock measures a failed attempt's time.
    TimedatedFirstClockSetter(std::unique_ptr<TimedatedClockSetter> timedated,
                              std::unique_ptr<ClockSetter> direct, const Clock &clock);
    ~TimedatedFirstClockSetter() override;

    ClockSetResult setSystemClock(const QDateTime &utc) override;
    bool automaticSyncOn() override;
    ClockSetResult turnOffAutomaticSync() override;
    bool changePending() const override;
    void whenPendingChangeAnswers(LateAnswer handler) override;

private:
    std::unique_ptr<TimedatedClockSetter> m_timedated;
    std::unique_ptr<ClockSetter> m_direct;
    const Clock &m_clock;
};
#endif

} // namespace tocksmith
