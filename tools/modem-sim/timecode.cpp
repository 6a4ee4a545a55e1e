#include "timecode.h"

#include <cstdio>

namespace tocksmith::sim {

using namespace std::chrono;

long modifiedJulianDay(sys_days day)
{
    constexpr sys_days mjdZero = year{1858} / November / 17;
    return static_cast<long>((day - mjdZero).count());
}

int usDaylightCode(year_month_day date)
{
    const sys_days today{date};
    if (date.month() == March) {
        const sys_days change{date.year() / March / Sunday[2]};
        return today <= change ? 51 + static_cast<int>((change - today).count()) : 50;
    }
    if (date.month() == November) {
        const sys_days change{date.year() / November / Sunday[1]};
        return today <= change ? 1 + static_cast<int>((change - today).count()) : 0;
    }
    return date.month() > March && date.month() < November ? 50 : 0;
}

std::string nistLine(SysSeconds second, nanoseconds advance, char marker)
{
    const sys_days day = floor<days>(second);
    const year_month_day date{day};
    const hh_mm_ss time{second - day};
    char line[160];
    std::snprintf(line, sizeof line, "%05ld %02d-%02u-%02u %02ld:%02ld:%02ld %02d 0 +.1 %05.1f UTC(NIST) %c",
                  modifiedJulianDay(day), static_cast<int>(date.year()) % 100,
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()), usDaylightCode(date),
                  duration<double, std::milli>(advance).count(), marker);
    return line;
}

std::string usnoLine(SysSeconds second)
{
    const sys_days day = floor<days>(second);
    const year_month_day date{day};
    const sys_days newYear{date.year() / January / 1};
    const hh_mm_ss time{second - day};
    char line[96];
    std::snprintf(line, sizeof line, "%05ld %03ld %02ld%02ld%02ld UTC", modifiedJulianDay(day),
                  static_cast<long>((day - newYear).count()) + 1, static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()), static_cast<long>(time.seconds().count()));
    return line;
}

std::vector<std::string> nistBanner()
{
    return {
        "National Institute of Standards and Technology",
        "Telephone Time Service, Generator 3B",
        "Enter question mark \"?\" for HELP",
        "                         D  L D",
        " MJD  YR MO DA H  M  S  ST S UT1 msADV         <OTM>",
    };
}

} // namespace tocksmith::sim
