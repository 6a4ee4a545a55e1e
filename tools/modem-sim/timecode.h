// The two telephone time services' time-code lines, as pure functions of the
// second they name, so they can be checked without a clock.
//
// NIST (ACTS): "MJD YR-MO-DA HH:MM:SS TT L DUT1 msADV UTC(NIST) *", 50
// characters. TT is the United States daylight-saving code: 00 in standard
// time, 50 in daylight time, and in the month of a change a countdown of the
// days left (to 1 for the autumn change, to 51 for the spring one). L is the
// leap-second warning (0: none, 1: a second is added at the end of this
// month, 2: one is taken away), DUT1 the tenths of UT1-UTC, msADV how many
// milliseconds early the service sends the "*". The service sends the "*"
// that early so that, after the line delay, it arrives on the second.
//
// USNO: "MJD DOY HHMMSS UTC", 20 characters; a separate "*" line marks the
// second.
//
// A leap second has no POSIX second of its own, so a line names a POSIX
// second or the leap second 23:59:60 that follows one; LeapSchedule says
// which a service-clock second names when the service adds a leap second.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tocksmith::sim {

using SysSeconds = std::chrono::sys_seconds;

// NIST's advance before a caller's echoes have measured the line: an assumed
// one-way delay.
inline constexpr std::chrono::milliseconds kNistAdvance{45};

// NIST's L field.
enum class LeapWarning { None = 0, Insert = 1, Delete = 2 };

// The second a time-code line names.
struct LineSecond {
    SysSeconds second;       // with leapSecond, 23:59:59 of the day it ends
    bool leapSecond = false; // 23:59:60, the second added after `second`
    LeapWarning warning = LeapWarning::None;

    bool operator==(const LineSecond &) const = default;
};

// Days since 17 November 1858.
long ModifiedJulianDay(std::chrono::sys_days day);
// TT of the NIST line for this UTC date; the countdown changes at 0h UTC.
int UsDaylightCode(std::chrono::year_month_day date);

// advance: how early the marker goes out, shown to the tenth of a
// millisecond; marker: "*", or "#" once the line is calibrated.
std::string NistLine(const LineSecond &named, std::chrono::nanoseconds advance = kNistAdvance,
                     char marker = '*');
std::string NistLine(SysSeconds second, std::chrono::nanoseconds advance = kNistAdvance, char marker = '*');
std::string UsnoLine(const LineSecond &named);
std::string UsnoLine(SysSeconds second);
// Lines sent once after the connection, before the first time code.
std::vector<std::string> NistBanner();
// "2016-12-31 23:59:60", as the log names a second.
std::string CivilText(const LineSecond &named);

// The names a service gives the seconds of its clock, which is POSIX: it has
// no 23:59:60. With a leap second added at the end of a month, the second
// that starts at the month's end on that clock (E, the first POSIX second of
// the next month) is 23:59:60, E + 1 s is 00:00:00 of the next month, and
// every later second A names A - 1 s: from the leap second on, the service's
// UTC is its clock less one second, as a clock the kernel steps back by that
// second would read. The warning is Insert all through the month up to and
// including 23:59:60, and None before that month and after it.
class LeapSchedule {
public:
    LeapSchedule() = default; // no leap second: every second names itself
    // A second added at the end of the month that holds `during`.
    static LeapSchedule EndOfMonthOf(SysSeconds during);

    LineSecond named(SysSeconds serviceSecond) const;
    // E: the service-clock second that is 23:59:60.
    std::optional<SysSeconds> leapSecondAt() const { return m_end; }

private:
    std::optional<SysSeconds> m_monthStart;
    std::optional<SysSeconds> m_end;
};

} // namespace tocksmith::sim
