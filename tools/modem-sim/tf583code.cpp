#include "tf583code.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tocksmith::sim {

using namespace std::chrono;

namespace {

constexpr hours kWinterOffset{1}; // MEZ
constexpr hours kSummerOffset{2}; // MESZ
constexpr hours kChangeHourUtc{1};
constexpr int kLeapSecondField = 60;
constexpr long kLargestDelayField = 999;
constexpr const char *kDut1Field = "+1"; // +0.1 s, as the NIST line says

// Fragment 0 is blank, as in the services' own example line; the others make
// one message.
constexpr std::string_view kFragments[] = {
    "              ",
    "TOCKSMITH MODE",
    "M SIMULATOR - ",
    "NO REAL TIME! ",
};
constexpr std::string_view kInrimText = "CTD IEN TORINO";
constexpr int kSecondsPerMessage = 10;
constexpr int kFirstMessageSecond = 7; // fragments 1 to 3 in the seconds 7, 8, 9 of every ten

const char *ZoneName(bool summer, bool inrim)
{
    if (inrim)
        return summer ? "CEST" : "CET";
    return summer ? "MESZ" : "MEZ";
}

sys_seconds ChangeAt(year y, month m)
{
    return sys_days(y / m / Sunday[last]) + kChangeHourUtc;
}

int IsoWeek(sys_days day)
{
    // The week belongs to the year of its Thursday.
    const unsigned isoWeekday = weekday(day).iso_encoding();
    const sys_days thursday = day + days(4 - static_cast<int>(isoWeekday));
    const sys_days newYear{year_month_day(thursday).year() / January / 1};
    return static_cast<int>((thursday - newYear).count() / 7 + 1);
}

char HourMark(sys_seconds utc)
{
    const sys_seconds autumn = ChangeAt(year_month_day(floor<days>(utc)).year(), October);
    if (utc >= autumn - hours(1) && utc < autumn)
        return 'A';
    if (utc >= autumn && utc < autumn + hours(1))
        return 'B';
    return ':';
}

} // namespace

bool IsCentralEuropeanSummer(SysSeconds utc)
{
    const year y = year_month_day(floor<days>(utc)).year();
    return utc >= ChangeAt(y, March) && utc < ChangeAt(y, October);
}

SysSeconds NextCentralEuropeanChange(SysSeconds utc)
{
    const year y = year_month_day(floor<days>(utc)).year();
    for (const sys_seconds change : {ChangeAt(y, March), ChangeAt(y, October)})
        if (change > utc)
            return change;
    return ChangeAt(y + years(1), March);
}

TextFragment Tf583Fragment(int secondsField)
{
    const int sequence = secondsField % kSecondsPerMessage - kFirstMessageSecond + 1;
    if (sequence < 1)
        return {0, kFragments[0]};
    return {sequence, kFragments[sequence]};
}

std::string Tf583Line(const LineSecond &named, nanoseconds delay, char flag, Tf583Variant variant)
{
    const bool inrim = variant == Tf583Variant::Inrim;
    const sys_seconds utc = named.second;
    const hours offset = IsCentralEuropeanSummer(utc) ? kSummerOffset : kWinterOffset;

    const sys_seconds local = utc + offset;
    const sys_days localDay = floor<days>(local);
    const year_month_day localDate{localDay};
    const hh_mm_ss localTime{local - localDay};
    const int secondsField =
        named.leapSecond ? kLeapSecondField : static_cast<int>(localTime.seconds().count());

    const sys_days utcDay = floor<days>(utc);
    const year_month_day utcDate{utcDay};
    const hh_mm_ss utcTime{utc - utcDay};

    // The change as the clock reads just before it: same date, offset of now.
    const sys_seconds change = NextCentralEuropeanChange(utc) + offset;
    const sys_days changeDay = floor<days>(change);
    const year_month_day changeDate{changeDay};
    const hh_mm_ss changeTime{change - changeDay};

    char leap[8];
    std::snprintf(leap, sizeof leap, "%s", inrim ? "+00" : "000");
    if (named.warning != LeapWarning::None)
        std::snprintf(leap, sizeof leap, "%c%02u", named.warning == LeapWarning::Insert ? '+' : '-',
                      static_cast<unsigned>(utcDate.month()));

    const long delayMs =
        std::clamp(std::lround(duration<double, std::milli>(delay).count()), 0L, kLargestDelayField);
    const TextFragment fragment = inrim ? TextFragment{0, kInrimText} : Tf583Fragment(secondsField);
    const char sequence = inrim ? ' ' : char('0' + fragment.sequence);
    const long dayOfYear = (localDay - sys_days(localDate.year() / January / 1)).count() + 1;

    char line[160];
    std::snprintf(
        line, sizeof line,
        "%04d-%02u-%02u %02ld%c%02ld:%02d %-5s%u%02d%03ld%02u%02u%02ld%04d%02u%02u%02ld%02ld%05ld%s%s%03ld%c"
        "%.14s%c",
        static_cast<int>(localDate.year()), static_cast<unsigned>(localDate.month()),
        static_cast<unsigned>(localDate.day()), static_cast<long>(localTime.hours().count()), HourMark(utc),
        static_cast<long>(localTime.minutes().count()), secondsField,
        ZoneName(offset == kSummerOffset, inrim), weekday(localDay).iso_encoding(), IsoWeek(localDay),
        dayOfYear, static_cast<unsigned>(changeDate.month()), static_cast<unsigned>(changeDate.day()),
        static_cast<long>(changeTime.hours().count()), static_cast<int>(utcDate.year()),
        static_cast<unsigned>(utcDate.month()), static_cast<unsigned>(utcDate.day()),
        static_cast<long>(utcTime.hours().count()), static_cast<long>(utcTime.minutes().count()),
        ModifiedJulianDay(utcDay), kDut1Field, leap, delayMs, sequence, fragment.text.data(), flag);
    return line;
}

} // namespace tocksmith::sim
