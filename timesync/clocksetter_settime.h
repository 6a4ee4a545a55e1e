// Setting the clock with clock_settime(CLOCK_REALTIME), for systems without
// the time-setting service. The process needs the right to set the clock
// (CAP_SYS_TIME); without it the kernel refuses and nothing changes.
#pragma once

#include "clocksetter.h"

namespace tocksmith {

class ClockSettimeSetter final : public ClockSetter {
public:
    ClockSetResult setSystemClock(const QDateTime &utc) override;
};

} // namespace tocksmith
