#include "timecode.h"

#include <cstdio>

namespace tocksmith::sim {

using namespace std::chrono;

namespace {

constexpr int kLastSecondOfMinute = 59;

struct Civil {
    sys_days day;
    year_month_day date;
    long hour, minute, second;
};

Civil CivilOf(const LineSecond &named)
{
    const sys_days day = floor<days>(named.second);
    const hh_mm_ss time{named.second - day};
    Civil civil{day, year_month_day{day}, time.hours().count(), time.minutes().count(),
                static_cast<long>(time.seconds().count())};
    if (named.leapSecond)
        civil.second = kLastSecondOfMinute + 1; // the same day, one second more
    return civil;
}

} // namespace

long ModifiedJulianDay(sys_days day)
{
    constexpr sys_days mjdZero = year{1858} / November / 17;
    return static_cast<long>((day - mjdZero).count());
}

int UsDaylightCode(year_month_day date)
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

std::string NistLine(const LineSecond &named, nanoseconds advance, char marker)
{
    const Civil c = CivilOf(named);
    char line[160];
    std::snprintf(line, sizeof line, "%05ld %02d-%02u-%02u %02ld:%02ld:%02ld %02d %d +.1 %05.1f UTC(NIST) %c",
                  ModifiedJulianDay(c.day), static_cast<int>(c.date.year()) % 100,
                  static_cast<unsigned>(c.date.month()), static_cast<unsigned>(c.date.day()), c.hour,
                  c.minute, c.second, UsDaylightCode(c.date), static_cast<int>(named.warning),
                  duration<double, std::milli>(advance).count(), marker);
    return line;
}

std::string NistLine(SysSeconds second, nanoseconds advance, char marker)
{
    return NistLine(LineSecond{second}, advance, marker);
}

std::string UsnoLine(const LineSecond &named)
{
    const Civil c = CivilOf(named);
    const sys_days newYear{c.date.year() / January / 1};
    char line[96];
    std::snprintf(line, sizeof line, "%05ld %03ld %02ld%02ld%02ld UTC", ModifiedJulianDay(c.day),
                  static_cast<long>((c.day - newYear).count()) + 1, c.hour, c.minute, c.second);
    return line;
}

std::string UsnoLine(SysSeconds second)
{
    return UsnoLine(LineSecond{second});
}

std::vector<std::string> NistBanner()
{
    return {
        "National Institute of Standards and Technology",
        "Telephone Time Service, Generator 3B",
        "Enter question mark \"?\" for HELP",
        "                         D  L D",
        " MJD  YR MO DA H  M  S  ST S UT1 msADV         <OTM>",
    };
}

std::string CivilText(const LineSecond &named)
{
    const Civil c = CivilOf(named);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld", static_cast<int>(c.date.year()),
                  static_cast<unsigned>(c.date.month()), static_cast<unsigned>(c.date.day()), c.hour,
                  c.minute, c.second);
    return text;
}

LeapSchedule LeapSchedule::EndOfMonthOf(SysSeconds during)
{
    const year_month_day date{floor<days>(during)};
    const year_month month = date.year() / date.month();
    LeapSchedule schedule;
    schedule.m_monthStart = sys_days(month / 1);
    schedule.m_end = sys_days((month + months(1)) / 1);
    return schedule;
}

LineSecond LeapSchedule::named(SysSeconds serviceSecond) const
{
    if (!m_end || serviceSecond < *m_monthStart)
        return LineSecond{serviceSecond};
    if (serviceSecond < *m_end)
        return LineSecond{serviceSecond, false, LeapWarning::Insert};
    if (serviceSecond == *m_end)
        return LineSecond{serviceSecond - seconds(1), true, LeapWarning::Insert};
    return LineSecond{serviceSecond - seconds(1)};
}

} // namespace tocksmith::sim
