#include "linefields.h"

#include <cstring>

namespace tocksmith {

using namespace std::chrono;

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsMarker(char c)
{
    return c == '*' || c == '#';
}

bool Fits(char c, char picture)
{
    switch (picture) {
    case 'd': return IsDigit(c);
    case 's': return c == '+' || c == '-' || c == ' ';
    case 'a': return IsDigit(c) || (c >= 'A' && c <= 'Z');
    case 'p': return c >= ' ' && c <= '~' && !IsMarker(c);
    case 'm': return IsMarker(c);
    default: return c == picture;
    }
}

} // namespace

bool MatchesPicture(QByteArrayView bytes, const char *picture)
{
    const qsizetype length = qsizetype(std::strlen(picture));
    if (bytes.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (!Fits(bytes[i], picture[i]))
            return false;
    }
    return true;
}

int Digits(QByteArrayView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Julian day 2400001.
QDate DateFromMjd(qint64 mjd)
{
    return QDate::fromJulianDay(mjd + 2400001);
}

std::optional<seconds> SecondOfDay(const QDate &date, int h, int m, int s, Leap leap)
{
    const bool lastMinute = date.day() == date.daysInMonth() && h == 23 && m == 59;
    if (h > 23 || m > 59 || s > 60)
        return std::nullopt;
    if (s == 60 && !(lastMinute && leap == LeapInsertSecond))
        return std::nullopt;
    if (s == 59 && lastMinute && leap == LeapDeleteSecond)
        return std::nullopt;
    return hours(h) + minutes(m) + seconds(std::min(s, 59));
}

UtcTime Midnight(const QDate &date)
{
    return UtcTime(sys_days(year(date.year()) / date.month() / date.day()));
}

} // namespace tocksmith
