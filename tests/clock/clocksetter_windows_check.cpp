// Links the Windows setter into a program, so that the cross compiler checks
// the Windows functions it calls exist in the libraries named. Never run.
#include "clocksetter_windows.h"

int main()
{
    tocksmith::WindowsClockResult (*set)(const tocksmith::UtcClockTime &) = &tocksmith::SetWindowsSystemTime;
    return set == nullptr ? 1 : 0;
}
