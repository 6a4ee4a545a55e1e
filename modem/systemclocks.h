// The operating system's two clocks, read the one way everything of the
// real program reads them: the clock object the engine is given, and the
// serial port's reader thread, which stamps input where no Clock may be
// called. A stamp from either compares with the other to the nanosecond.
#pragma once

#include "clock.h"

namespace tocksmith {

// Elapsed time, suspend included: CLOCK_BOOTTIME where there is one, the
// interrupt time on Windows (systemclocks_windows.cpp), steady_clock
// elsewhere.
MonoTime ReadElapsed();
// The system's wall clock (CLOCK_REALTIME; on Windows at 100 ns).
UtcTime ReadSystemTime();
// Both, one right after the other.
Stamp ReadClocks();

} // namespace tocksmith
