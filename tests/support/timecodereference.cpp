#include "timecodereference.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tocksmith::fuzz {

namespace {

// MJD 40587 is 1970-01-01.
constexpr std::int64_t kMjdOfEpoch = 40587;

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Digits at 1-based positions from..from+count-1, or nothing.
std::optional<int> Digits(std::string_view s, std::size_t from, std::size_t count)
{
    if (from < 1 || from - 1 + count > s.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = from - 1; i < from - 1 + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

bool CharAt(std::string_view s, std::size_t position, char c)
{
    return position >= 1 && position <= s.size() && s[position - 1] == c;
}

bool ValidTime(int h, int m, int s)
{
    return h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60;
}

// 23:59:60 on the last day of a month.
bool LeapSecond(int y, int mo, int d, int h, int m, int s)
{
    return s == 60 && h == 23 && m == 59 && d == DaysInMonth(y, mo);
}

bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Proleptic Gregorian calendar by counting: slow and obvious on purpose.
void CivilFromDays(std::int64_t days, int &year, int &month, int &day)
{
    year = 1970;
    while (days < 0) {
        --year;
        days += IsLeap(year) ? 366 : 365;
    }
    while (days >= (IsLeap(year) ? 366 : 365)) {
        days -= IsLeap(year) ? 366 : 365;
        ++year;
    }
    month = 1;
    while (days >= DaysInMonth(year, month)) {
        days -= DaysInMonth(year, month);
        ++month;
    }
    day = int(days) + 1;
}

std::int64_t DaysFromCivil(int year, int month, int day)
{
    std::int64_t days = 0;
    for (int y = 1970; y < year; ++y)
        days += IsLeap(y) ? 366 : 365;
    for (int y = year; y < 1970; ++y)
        days -= IsLeap(y) ? 366 : 365;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    return days + day - 1;
}

std::int64_t CivilTime::secondsSinceEpoch() const
{
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + (second == 60 ? 59 : second);
}

std::string CivilTime::text() const
{
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return out;
}

bool ReferenceNistShape(std::string_view code)
{
    return CharAt(code, 9, '-') && CharAt(code, 12, '-');
}

bool ReferenceUsnoShape(std::string_view code)
{
    return code.size() >= 20 && code.substr(17, 3) == "UTC";
}

std::optional<CivilTime> ReferenceNistTime(std::string_view code)
{
    const auto yy = Digits(code, 7, 2);
    const auto month = Digits(code, 10, 2);
    const auto day = Digits(code, 13, 2);
    const auto hour = Digits(code, 16, 2);
    const auto minute = Digits(code, 19, 2);
    const auto second = Digits(code, 22, 2);
    if (!yy || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    if (!CharAt(code, 18, ':') || !CharAt(code, 21, ':'))
        return std::nullopt;

    int year = 0;
    if (const auto mjd = Digits(code, 1, 5)) {
        int nearYear = 0, m = 0, d = 0;
        CivilFromDays(*mjd - kMjdOfEpoch, nearYear, m, d);
        // The candidate nearest the day number's year; of two equally near
        // (50 years either way), the one in the day number's own century.
        int best = nearYear / 100 * 100 + *yy;
        for (const int candidate : {best - 100, best + 100}) {
            if (std::abs(candidate - nearYear) < std::abs(best - nearYear))
                best = candidate;
        }
        year = best;
    } else {
        year = *yy >= 90 ? 1900 + *yy : 2000 + *yy;
    }
    if (*month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(year, *month))
        return std::nullopt;
    const bool leapSecond = LeapSecond(year, *month, *day, *hour, *minute, *second) && CharAt(code, 28, '1');
    if (!ValidTime(*hour, *minute, *second) && !leapSecond)
        return std::nullopt;
    return CivilTime{year, *month, *day, *hour, *minute, *second};
}

std::optional<CivilTime> ReferenceUsnoTime(std::string_view code)
{
    const auto mjd = Digits(code, 1, 5);
    const auto hour = Digits(code, 11, 2);
    const auto minute = Digits(code, 13, 2);
    const auto second = Digits(code, 15, 2);
    if (!mjd || !hour || !minute || !second)
        return std::nullopt;
    CivilTime t;
    CivilFromDays(*mjd - kMjdOfEpoch, t.year, t.month, t.day);
    if (!ValidTime(*hour, *minute, *second) && !LeapSecond(t.year, t.month, t.day, *hour, *minute, *second))
        return std::nullopt;
    t.hour = *hour;
    t.minute = *minute;
    t.second = *second;
    return t;
}

std::optional<CivilTime> ReferenceNistLine(std::string_view code)
{
    // "61389 26-12-15 17:04:00 00 0 +.1 045.0 UTC(NIST) "
    if (code.size() != 49)
        return std::nullopt;
    for (const std::size_t at :
         {1, 2, 3, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19, 20, 22, 23, 25, 26, 28, 32, 34, 35, 36, 38}) {
        if (!Digit(code[at - 1]))
            return std::nullopt;
    }
    const std::pair<std::size_t, char> separators[] = {{5, ' '},  {8, '-'},  {11, '-'}, {14, ' '},
                                                       {17, ':'}, {20, ':'}, {23, ' '}, {26, ' '},
                                                       {28, ' '}, {30, '.'}, {32, ' '}, {36, '.'}};
    for (const auto &[at, c] : separators) {
        if (code[at] != c)
            return std::nullopt;
    }
    if (code[29] != '+' && code[29] != '-' && code[29] != ' ')
        return std::nullopt;
    if (code.substr(38, 5) != " UTC(" || code.substr(47, 2) != ") ")
        return std::nullopt;
    for (std::size_t i = 43; i < 47; ++i) {
        if (!Digit(code[i]) && !(code[i] >= 'A' && code[i] <= 'Z'))
            return std::nullopt;
    }
    const std::optional<CivilTime> t = ReferenceNistTime(code);
    if (!t)
        return std::nullopt;
    // The day number names the very date (not just its century).
    int year = 0, month = 0, day = 0;
    CivilFromDays(*Digits(code, 1, 5) - kMjdOfEpoch, year, month, day);
    if (year != t->year || month != t->month || day != t->day)
        return std::nullopt;
    const int leap = code[27] - '0';
    if (leap > 2)
        return std::nullopt;
    if (leap == 2 && t->second == 59 && t->hour == 23 && t->minute == 59
        && t->day == DaysInMonth(year, month))
        return std::nullopt;
    return t;
}

std::optional<CivilTime> ReferenceUsnoLine(std::string_view code)
{
    // "61389 349 170400 UTC"
    if (code.size() != 20 || code.substr(5, 1) != " " || code.substr(9, 1) != " "
        || code.substr(16, 4) != " UTC")
        return std::nullopt;
    for (const std::size_t at : {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 14, 15, 16}) {
        if (!Digit(code[at - 1]))
            return std::nullopt;
    }
    const std::optional<CivilTime> t = ReferenceUsnoTime(code);
    if (!t)
        return std::nullopt;
    const std::int64_t dayOfYear =
        DaysFromCivil(t->year, t->month, t->day) - DaysFromCivil(t->year, 1, 1) + 1;
    if (*Digits(code, 7, 3) != dayOfYear)
        return std::nullopt;
    return t;
}

namespace {

// Any printable byte but a marker.
bool TextByte(char c)
{
    return c >= ' ' && c <= '~' && c != '*' && c != '#';
}

// ISO 8601 week of a day count: the week of its Thursday, counted in that
// Thursday's year.
int IsoWeek(std::int64_t days, int isoWeekday)
{
    const std::int64_t thursday = days + 4 - isoWeekday;
    int year = 0, month = 0, day = 0;
    CivilFromDays(thursday, year, month, day);
    return int((thursday - DaysFromCivil(year, 1, 1)) / 7) + 1;
}

} // namespace

std::optional<CivilTime> ReferenceTf583Line(std::string_view code)
{
    // "1995-01-23 20:58:51 MEZ  10402303260219950123195849740+40000500" and 14 text bytes
    if (code.size() != 77)
        return std::nullopt;
    // Columns from 0 here, as the code's description counts them.
    const auto field = [code](std::size_t at, std::size_t count) { return Digits(code, at + 1, count); };
    const std::pair<std::size_t, char> separators[] = {{4, '-'}, {7, '-'}, {10, ' '}, {16, ':'}, {19, ' '}};
    for (const auto &[at, c] : separators) {
        if (code[at] != c)
            return std::nullopt;
    }
    for (std::size_t at = 0; at < 77; ++at) {
        // The fragment's number (62) is a digit at PTB, a blank at INRIM.
        const bool text = at == 13 || (at >= 20 && at <= 24) || at == 54 || at == 56 || at >= 62;
        const bool separator = at == 4 || at == 7 || at == 10 || at == 16 || at == 19;
        if (text && !TextByte(code[at]))
            return std::nullopt;
        if (!text && !separator && !Digit(code[at]))
            return std::nullopt;
    }
    if (code[54] != '+' && code[54] != '-' && code[54] != ' ')
        return std::nullopt;

    // Standard time marks the repeated hour's second pass 'B', summer time
    // its first 'A'.
    static constexpr struct {
        std::string_view name;
        int hoursAhead;
        char repeatedHourMark;
    } zones[] = {{"MEZ  ", 1, 'B'}, {"MESZ ", 2, 'A'}, {"CET  ", 1, 'B'}, {"CEST ", 2, 'A'},
                 {"WET  ", 0, 'B'}, {"WEST ", 1, 'A'}, {"GMT  ", 0, 'B'}, {"BST  ", 1, 'A'},
                 {"EET  ", 2, 'B'}, {"EEST ", 3, 'A'}};
    int hoursAhead = -1;
    char repeatedHourMark = 0;
    for (const auto &zone : zones) {
        if (code.substr(20, 5) == zone.name) {
            hoursAhead = zone.hoursAhead;
            repeatedHourMark = zone.repeatedHourMark;
        }
    }
    if (hoursAhead < 0)
        return std::nullopt;
    if (code[13] != ':' && code[13] != repeatedHourMark)
        return std::nullopt;

    CivilTime t{*field(37, 4), *field(41, 2), *field(43, 2), *field(45, 2), *field(47, 2), *field(17, 2)};
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month))
        return std::nullopt;
    const std::int64_t days = DaysFromCivil(t.year, t.month, t.day);
    if (*field(49, 5) != days + kMjdOfEpoch)
        return std::nullopt;

    // The leap second counts only in the month it names.
    int leap = 0;
    const std::string_view leapField = code.substr(56, 3);
    if (leapField != "000" && leapField != "+00" && leapField != "-00") {
        const int month = *field(57, 2);
        if ((leapField[0] != '+' && leapField[0] != '-') || month < 1 || month > 12)
            return std::nullopt;
        if (month == t.month)
            leap = leapField[0] == '+' ? 1 : 2;
    }
    const bool lastMinute = t.day == DaysInMonth(t.year, t.month) && t.hour == 23 && t.minute == 59;
    if (t.hour > 23 || t.minute > 59 || t.second > 60)
        return std::nullopt;
    if (t.second == 60 && !(lastMinute && leap == 1))
        return std::nullopt;
    if (t.second == 59 && lastMinute && leap == 2)
        return std::nullopt;

    // The local fields: the UTC minute moved by the zone's hours.
    const std::int64_t localMinutes = days * 1440 + t.hour * 60 + t.minute + hoursAhead * 60;
    const std::int64_t localDays = localMinutes / 1440;
    int year = 0, month = 0, day = 0;
    CivilFromDays(localDays, year, month, day);
    const int isoWeekday = int((localDays + 3) % 7) + 1; // 1970-01-01 was a Thursday
    const std::int64_t dayOfYear = localDays - DaysFromCivil(year, 1, 1) + 1;
    if (*field(0, 4) != year || *field(5, 2) != month || *field(8, 2) != day
        || *field(11, 2) != (localMinutes % 1440) / 60 || *field(14, 2) != localMinutes % 60
        || *field(25, 1) != isoWeekday || *field(26, 2) != IsoWeek(localDays, isoWeekday)
        || *field(28, 3) != dayOfYear)
        return std::nullopt;
    return t;
}

namespace {

constexpr std::string_view kNistEnds[] = {"*", "#"};
constexpr std::string_view kUsnoEnds[] = {"\r\n*"};
constexpr std::string_view kTf583Ends[] = {"*\r\n", "#\r\n"};

constexpr ReferenceService kReferenceServices[] = {
    {"nist", ReferenceNistLine, kNistEnds},
    {"usno", ReferenceUsnoLine, kUsnoEnds},
    {"tf583", ReferenceTf583Line, kTf583Ends},
};

} // namespace

const ReferenceService *ReferenceServiceFor(std::string_view key)
{
    for (const ReferenceService &service : kReferenceServices) {
        if (service.key == key)
            return &service;
    }
    return nullptr;
}

} // namespace tocksmith::fuzz
