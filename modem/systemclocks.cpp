#include "systemclocks.h"

#include <ctime>

namespace tocksmith {

namespace {

#if defined(CLOCK_BOOTTIME) && defined(CLOCK_REALTIME)
std::chrono::nanoseconds Read(clockid_t id)
{
    timespec ts{};
    ::clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}
#endif

} // namespace

MonoTime ReadElapsed()
{
#ifdef CLOCK_BOOTTIME
    return Read(CLOCK_BOOTTIME);
#else
    return std::chrono::duration_cast<MonoTime>(std::chrono::steady_clock::now().time_since_epoch());
#endif
}

UtcTime ReadSystemTime()
{
#if defined(CLOCK_BOOTTIME) && defined(CLOCK_REALTIME)
    return UtcTime(Read(CLOCK_REALTIME));
#else
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
#endif
}

Stamp ReadClocks()
{
    Stamp stamp;
    stamp.elapsed = ReadElapsed();
    stamp.system = ReadSystemTime();
    return stamp;
}

} // namespace tocksmith
