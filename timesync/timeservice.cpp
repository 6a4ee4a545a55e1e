#include "timeservice.h"

#include "decode.h"

#include <QDate>
#include <cstring>

namespace tocksmith {

namespace {

using namespace std::chrono;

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

bool LastDayOfMonth(const QDate &date)
{
    return date.day() == date.daysInMonth();
}

// hh:mm:ss of a line dated `date`, or nothing when it names no second of
// that day. 23:59:60 is a second only where an inserted leap second may
// fall, the end of a month, and only when the line may announce one; a
// deleted 23:59:59 is no second at all.
std::optional<seconds> SecondOfDay(const QDate &date, int h, int m, int s, int leap)
{
    const bool lastMinute = LastDayOfMonth(date) && h == 23 && m == 59;
    if (h > 23 || m > 59 || s > 60)
        return std::nullopt;
    if (s == 60 && !(lastMinute && leap == 1))
        return std::nullopt;
    if (s == 59 && lastMinute && leap == 2)
        return std::nullopt;
    return hours(h) + minutes(m) + seconds(std::min(s, 59));
}

UtcTime Midnight(const QDate &date)
{
    return UtcTime(sys_days(year(date.year()) / date.month() / date.day()));
}

std::optional<double> Number(QByteArrayView field)
{
    bool ok = false;
    const double value = field.toByteArray().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// "61389 26-12-15 17:04:00 00 0 +.1 045.0 UTC(NIST) ": day number, date,
// UTC, daylight-saving code, leap flag, DUT1, advance, the generator.
constexpr char kNistPicture[] = "ddddd dd-dd-dd dd:dd:dd dd d s.d ddd.d UTC(aaaa) ";
// "61389 349 170400 UTC" CR LF: day number, day of the year, UTC; the
// on-time '*' on a line of its own.
constexpr char kUsnoTimeCodePicture[] = "ddddd ddd dddddd UTC";
constexpr char kUsnoPicture[] = "ddddd ddd dddddd UTC\r\n";

// The day number and the date fields must name the same day: a digit
// changed by noise in either shows as a disagreement.
std::optional<LineTime> ReadNistTimeCode(QByteArrayView code)
{
    if (!MatchesPicture(code, kNistPicture))
        return std::nullopt;
    const QDate date = DateFromMjd(Digits(code, 0, 5));
    if (date.year() % 100 != Digits(code, 6, 2) || date.month() != Digits(code, 9, 2)
        || date.day() != Digits(code, 12, 2))
        return std::nullopt;
    const int leap = Digits(code, 27, 1);
    if (leap > 2)
        return std::nullopt;
    const int second = Digits(code, 21, 2);
    const std::optional<seconds> ofDay =
        SecondOfDay(date, Digits(code, 15, 2), Digits(code, 18, 2), second, leap);
    if (!ofDay)
        return std::nullopt;
    LineTime time;
    time.utc = Midnight(date) + *ofDay;
    time.leapSecond = second == 60;
    time.leap = leap;
    time.dut1 = Number(code.sliced(29, 3));
    time.advanceMs = Number(code.sliced(33, 5));
    return time;
}

// USNO sends no leap flag; its 23:59:60 line says the second is inserted.
std::optional<LineTime> ReadUsnoTimeCode(QByteArrayView code)
{
    if (!MatchesPicture(code, kUsnoTimeCodePicture))
        return std::nullopt;
    const QDate date = DateFromMjd(Digits(code, 0, 5));
    if (date.dayOfYear() != Digits(code, 6, 3))
        return std::nullopt;
    const int second = Digits(code, 14, 2);
    const std::optional<seconds> ofDay =
        SecondOfDay(date, Digits(code, 10, 2), Digits(code, 12, 2), second, second == 60 ? 1 : 0);
    if (!ofDay)
        return std::nullopt;
    LineTime time;
    time.utc = Midnight(date) + *ofDay;
    time.leapSecond = second == 60;
    return time;
}

// NIST's '*' or '#' ends the line and is the second; it goes straight back,
// for the service to measure the line's round trip.
constinit const PictureRule kNistRule(kNistPicture, "*#", int(sizeof kNistPicture) - 1);
constinit const PictureRule kUsnoRule(kUsnoPicture, "*", -1);

// clang-format off
constinit const TimeService kServices[] = {
    {"NIST", "NIST", kNistRule, 49, 49, '#', "*#", Calibration::EchoMarker, ReadNistTimeCode, NistLineUtc,
     "Unable To Synchronize Data With NIST", "1-303-494-4774", "9600,n,8,1"},
    {"USNO", "USNO", kUsnoRule, 20, 22, 0, "*", Calibration::None, ReadUsnoTimeCode, UsnoLineUtc,
     "Unable To Synchronize Data With USNO", "1-202-653-0351", "1200,n,8,1"},
};
// clang-format on

} // namespace

int PictureRule::contextBytes() const
{
    return m_length;
}

bool PictureRule::matches(QByteArrayView line) const
{
    if (line.size() != m_length + 1)
        return false;
    const char last = line.back();
    return last != 0 && std::strchr(m_onTimeBytes, last) && MatchesPicture(line.first(m_length), m_picture);
}

OnTimeRule::Verdict PictureRule::judge(QByteArrayView seen) const
{
    if (seen.size() < m_length + 1)
        return {};
    const QByteArrayView line = seen.last(m_length + 1);
    if (!matches(line))
        return {};
    return {true, m_echoIndex >= 0 ? line[m_echoIndex] : char(0)};
}

UtcTime StartOfNextMonth(UtcTime t)
{
    const year_month_day date{floor<days>(t)};
    const year_month next = year_month(date.year(), date.month()) + months(1);
    return UtcTime(sys_days(next / 1));
}

qint64 SecondsBetween(const LineTime &earlier, const LineTime &later)
{
    qint64 between = floor<seconds>(later.utc - earlier.utc).count();
    const int leap = earlier.leapAhead() == 1 || later.leapAhead() == 1 ? 1
        : earlier.leapAhead() == 2 || later.leapAhead() == 2            ? 2
                                                                        : 0;
    if (leap == 0)
        return between;
    // Past the leap second: from 23:59:60 on when one is inserted (the
    // POSIX scale names it and the second before alike), from 00:00:00 on
    // when one is deleted.
    const UtcTime boundary = StartOfNextMonth(earlier.utc);
    const auto past = [&](const LineTime &line) {
        return (leap == 1 && line.leapSecond) || line.utc >= boundary;
    };
    const int crossed = int(past(later)) - int(past(earlier));
    return leap == 1 ? between + crossed : between - crossed;
}

const TimeService &NistService()
{
    return kServices[0];
}

const TimeService &UsnoService()
{
    return kServices[1];
}

std::span<const TimeService> TimeServices()
{
    return kServices;
}

const TimeService &ServiceFor(const TimeSettings &settings)
{
    return settings.useUsno == True ? UsnoService() : NistService();
}

} // namespace tocksmith
