// Setting the clock directly, for systems without the time-setting service:
// clock_adjtime(CLOCK_REALTIME) with ADJ_SETOFFSET steps the clock by the
// distance from its reading to the instant to set, and the kernel adds the
// step to the clock of the moment it applies it, so no time is lost between
// reading the clock and setting it. The process needs the right to set the
// clock (CAP_SYS_TIME); without it the kernel refuses and nothing changes.
#pragma once

#include "clocksetter.h"

#include <QString>

#include <cstdint>

namespace tocksmith {

class AdjtimeClockSetter final : public ClockSetter {
public:
    ClockSetResult setSystemClock(const QDateTime &utc) override;
};

// Why the clock was not set when the kernel refused for want of the right:
// the desktop's way (systemd-timedated and its authorisation) and the right
// this program can be given (setcap).
QString MissingRightText();

// The kernel's step for an offset in nanoseconds: seconds, and nanoseconds in
// [0, 1e9), as ADJ_NANO wants them even for a step backwards.
struct ClockStep {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
};
ClockStep ClockStepFor(std::int64_t offsetNs);

} // namespace tocksmith
