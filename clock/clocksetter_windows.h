// Setting the clock on Windows. Kept free of Qt so that it can be checked
// with a cross compiler where the program itself cannot be built.
#pragma once

#include <string>

namespace tocksmith {

// A UTC calendar date and time of day, to the millisecond.
struct UtcClockTime {
    int year = 0;
    int month = 0; // 1-12
    int day = 0;   // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

struct WindowsClockResult {
    bool ok = false;
    std::string error; // for the user, when !ok
};

// Sets the computer's clock to the UTC date and time in one operation, so
// that the daylight-saving state in force plays no part. Enables the
// system-time privilege for the call when the process holds it.
WindowsClockResult SetWindowsSystemTime(const UtcClockTime &time);

} // namespace tocksmith
