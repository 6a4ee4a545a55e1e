// The two telephone time services' time-code lines, as pure functions of a
// UTC second, so they can be checked without a clock.
//
// NIST (ACTS): "MJD YR-MO-DA HH:MM:SS TT L DUT1 msADV UTC(NIST) *", 50
// characters. TT is the United States daylight-saving code: 00 in standard
// time, 50 in daylight time, and in the month of a change a countdown of the
// days left (to 1 for the autumn change, to 51 for the spring one). L is the
// leap-second warning (0: none), DUT1 the tenths of UT1-UTC, msADV how many
// milliseconds early the service sends the "*". The service sends the "*"
// that early so that, after the line delay, it arrives on the second.
//
// USNO: "MJD DOY HHMMSS UTC", 20 characters; a separate "*" line marks the
// second.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tocksmith::sim {

using SysSeconds = std::chrono::sys_seconds;

// NIST's advance before a caller's echoes have measured the line: an assumed
// one-way delay.
inline constexpr std::chrono::milliseconds kNistAdvance{45};

// Days since 17 November 1858.
long modifiedJulianDay(std::chrono::sys_days day);
// TT of the NIST line for this UTC date; the countdown changes at 0h UTC.
int usDaylightCode(std::chrono::year_month_day date);

// advance: how early the marker goes out, shown to the tenth of a
// millisecond; marker: "*", or "#" once the line is calibrated.
std::string nistLine(SysSeconds second, std::chrono::nanoseconds advance = kNistAdvance, char marker = '*');
std::string usnoLine(SysSeconds second);
// Lines sent once after the connection, before the first time code.
std::vector<std::string> nistBanner();

} // namespace tocksmith::sim
