// The operating system's two clocks on Windows (systemclocks.h).
//
// The elapsed clock ages a received time, so it must count the hours the
// machine sleeps or hibernates, as CLOCK_BOOTTIME does on Linux. Microsoft's
// documentation ("Interrupt Time"; QueryUnbiasedInterruptTime;
// KeQueryUnbiasedInterruptTime) tells the counts apart: the "unbiased"
// interrupt time counts only the time the system is in the working state,
// while the interrupt time that QueryInterruptTime and
// QueryInterruptTimePrecise return is "biased" by the time spent in sleep or
// hibernation, that is, counts it. QueryInterruptTimePrecise reads the timer
// hardware, to within a microsecond, in 100 ns units.
//
// It exists from Windows 10 on, and wine 8's kernel32 and kernelbase do not
// export it (only QueryUnbiasedInterruptTime), nor do mingw-w64's import
// libraries for kernel32 list it: so it is looked up once, and where it is
// missing the performance counter is read instead, which Microsoft's
// "Acquiring high-resolution time stamps" says includes the time the machine
// spends in standby, hibernation or connected standby.
//
// The system time is GetSystemTimePreciseAsFileTime's, at 100 ns.
#include "systemclocks.h"
#include "windowstime.h"

#include <windows.h>

namespace tocksmith {

namespace {

using InterruptTimeReader = VOID(WINAPI *)(PULONGLONG);

InterruptTimeReader FindInterruptTimeReader()
{
    for (const wchar_t *module : {L"kernel32.dll", L"kernelbase.dll"}) {
        if (const HMODULE handle = GetModuleHandleW(module)) {
            if (const FARPROC found = GetProcAddress(handle, "QueryInterruptTimePrecise"))
                return reinterpret_cast<InterruptTimeReader>(reinterpret_cast<void *>(found));
        }
    }
    return nullptr;
}

quint64 CounterFrequency()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return quint64(frequency.QuadPart);
}

} // namespace

MonoTime ReadElapsed()
{
    static const InterruptTimeReader interruptTime = FindInterruptTimeReader();
    if (interruptTime != nullptr) {
        ULONGLONG count = 0;
        interruptTime(&count);
        return ElapsedFromHundredNanoseconds(count);
    }
    static const quint64 frequency = CounterFrequency();
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return ElapsedFromCounter(quint64(count.QuadPart), frequency);
}

UtcTime ReadSystemTime()
{
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return UtcFromFileTime((quint64(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

Stamp ReadClocks()
{
    Stamp stamp;
    stamp.elapsed = ReadElapsed();
    stamp.system = ReadSystemTime();
    return stamp;
}

} // namespace tocksmith
