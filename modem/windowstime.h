// The Windows clocks' units on this program's scales. Plain arithmetic, kept
// apart from the calls that read them (systemclocks_windows.cpp) so that it
// is checked on any system.
//
// FILETIME (GetSystemTimePreciseAsFileTime) counts 100 ns since 1601-01-01
// UTC with no leap seconds, as the POSIX scale counts from 1970. The
// interrupt time counts 100 ns since the system started; the performance
// counter counts ticks of its own frequency.
#pragma once

#include "clock.h"

#include <QtGlobal>

namespace tocksmith {

// 100-ns intervals from 1601-01-01 to 1970-01-01.
inline constexpr qint64 kFileTimeAtUnixEpoch = 116444736000000000;

constexpr UtcTime UtcFromFileTime(quint64 fileTime)
{
    return UtcTime(std::chrono::nanoseconds((qint64(fileTime) - kFileTimeAtUnixEpoch) * 100));
}

constexpr MonoTime ElapsedFromHundredNanoseconds(quint64 count)
{
    return MonoTime(qint64(count) * 100);
}

// count / perSecond seconds, without the overflow that count * 1e9 reaches
// after a few days of a 10 MHz counter.
constexpr MonoTime ElapsedFromCounter(quint64 count, quint64 perSecond)
{
    constexpr quint64 kNanosecondsPerSecond = 1000000000;
    return MonoTime(qint64(count / perSecond * kNanosecondsPerSecond
                           + count % perSecond * kNanosecondsPerSecond / perSecond));
}

} // namespace tocksmith
