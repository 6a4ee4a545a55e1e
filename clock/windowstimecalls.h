// The Windows calls that set the clock, as a table of their own: the logic
// of the Windows setter (windowsclocksetter.h) is plain C++ over this table,
// so that a fake drives it in the tests on any system, and only
// clocksetter_windows.cpp calls Windows itself. Free of Qt, so that the
// calls can also be checked with a cross compiler alone.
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

class WindowsTimeCalls {
public:
    virtual ~WindowsTimeCalls() = default;

    // The system-time privilege (SeSystemtimePrivilege), which an
    // administrator's token holds but has disabled, enabled with
    // AdjustTokenPrivileges; NotHeld when the token lacks it (a standard
    // user, or an administrator's program not run as administrator).
    enum class Privilege { Enabled, NotHeld, Unknown };
    // error: the system's text, when Unknown.
    virtual Privilege enableSystemTimePrivilege(std::string &error) = 0;
    // Puts the privilege back as it was before it was enabled.
    virtual void restoreSystemTimePrivilege() = 0;

    struct Outcome {
        bool ok = false;
        bool noRight = false; // ERROR_PRIVILEGE_NOT_HELD, ERROR_ACCESS_DENIED
        std::string error;    // the system's text, when !ok
    };
    // SetSystemTime: UTC in one operation, so that the daylight-saving state
    // in force plays no part (SetLocalTime would convert with the rule of
    // the moment of the call, wrong for an hour around a change).
    virtual Outcome setSystemTime(const UtcClockTime &time) = 0;

    // Starts `program` with `parameters` as an administrator (ShellExecuteEx
    // with the verb "runas", which shows the UAC prompt), in a thread of its
    // own that waits for the prompt's answer and then for the program to end.
    virtual void startElevated(const std::wstring &program, const std::wstring &parameters) = 0;
    struct Elevation {
        enum class State {
            Running,  // the prompt is up, or the program runs
            Ended,    // the program ran and ended with exitCode
            Declined, // the user said No at the prompt (ERROR_CANCELLED)
            Failed,   // it could not be started: error
        };
        State state = State::Running;
        unsigned long exitCode = 0;
        std::string error;
    };
    // How the program started last is doing.
    virtual Elevation elevation() = 0;
};

} // namespace tocksmith
