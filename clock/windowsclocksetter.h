// Setting the clock on Windows, over the table of its Windows calls
// (windowstimecalls.h).
//
// SetSystemTime needs the system-time privilege, which Administrators hold:
// it is enabled for the call when the process holds it and put back as it
// was. When it does not (a standard user, or an administrator whose program
// was not run as administrator), the window program offers to set the clock
// with administrator rights: it starts its console helper elevated (the UAC
// prompt) with the step the clock needs, measured against the system clock
// just before the prompt, and the helper adds that step to the clock when it
// runs. So the step is relative, and the time the user spends at the prompt
// does not make the clock late: the same rule as timedated's authorisation
// dialog on Linux. While the prompt is up and the helper runs, the wait goes
// on in the event pump, so that the window stays alive. A console run never
// prompts: it may be unattended, and no one would answer.
#pragma once

#include "clock.h"
#include "clocksetter.h"
#include "windowstimecalls.h"

#include <memory>

namespace tocksmith {

// The console helper's `--step-clock SECONDS`: it moves the clock by that
// many seconds and exits with one of these.
inline constexpr char kStepClockOption[] = "--step-clock";
enum ClockStepExit { ClockStepSet = 0, ClockStepUsage = 2, ClockStepNotSet = 3 };

// The helper's command line for a step, to the microsecond.
QString StepClockArgument(double stepSeconds);

// A UTC instant as SetSystemTime takes it, to the millisecond.
UtcClockTime ToUtcClockTime(const QDateTime &utc);

class WindowsClockSetter final : public ClockSetter {
public:
    // How often the wait for the elevated helper looks at it.
    static constexpr MonoTime kElevationLook = std::chrono::milliseconds(100);

    // helper: the console helper to start elevated when the process lacks
    // the right; empty, when no prompt may be shown. The pump and the clock
    // outlive the setter.
    WindowsClockSetter(std::unique_ptr<WindowsTimeCalls> calls, EventPump &pump, const Clock &clock,
                       QString helper);

    ClockSetResult setSystemClock(const QDateTime &utc) override;

private:
    // With the rights this process holds; noRight tells whether it lacked
    // the privilege.
    ClockSetResult setWithOwnRights(const QDateTime &utc, bool &noRight);
    ClockSetResult setAsAdministrator(const QDateTime &utc);

    std::unique_ptr<WindowsTimeCalls> m_calls;
    EventPump &m_pump;
    const Clock &m_clock;
    QString m_helper;
};

} // namespace tocksmith
