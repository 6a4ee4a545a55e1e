// Links the Windows calls that set the clock into a program, so that the
// cross compiler checks the Windows functions they call exist in the
// libraries named. Never run.
#include "clocksetter_windows.h"

int main()
{
    std::unique_ptr<tocksmith::WindowsTimeCalls> (*make)() = &tocksmith::MakeSystemWindowsTimeCalls;
    return make == nullptr ? 1 : 0;
}
