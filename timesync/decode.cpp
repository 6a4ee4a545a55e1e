#include "decode.h"

#include "datetext.h"

namespace tocksmith {

namespace {

std::optional<qint64> ReadDigits(const QString &text, int position1, int length)
{
    const QString field = text.mid(position1 - 1, length);
    if (field.size() != length)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : field) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The last minute of a month, where a leap second may be inserted.
bool IsLeapSecond(const QDate &date, int hour, int minute)
{
    return date.day() == date.daysInMonth() && hour == 23 && minute == 59;
}

// "HH:MM:SS" at 16-23 of a line dated `date`. 23:59:60 is the inserted leap
// second the line's flag announces for the end of the month, read as
// 23:59:59, the second the POSIX scale repeats.
std::optional<QTime> NistTimeOfDay(const QString &timeCode, const std::optional<QDate> &date)
{
    if (timeCode.mid(17, 1) != QStringLiteral(":") || timeCode.mid(20, 1) != QStringLiteral(":"))
        return std::nullopt;
    const auto h = ReadTwoDigits(timeCode, 16);
    const auto m = ReadTwoDigits(timeCode, 19);
    const auto s = ReadTwoDigits(timeCode, 22);
    if (!h || !m || !s)
        return std::nullopt;
    if (*s == 60 && date && IsLeapSecond(*date, *h, *m) && NistLeap(timeCode) == 1)
        return QTime(*h, *m, 59);
    if (!QTime::isValid(*h, *m, *s))
        return std::nullopt;
    return QTime(*h, *m, *s);
}

std::optional<QDate> NistDate(const QString &timeCode)
{
    const auto year = NistYear(timeCode);
    const auto month = ReadTwoDigits(timeCode, 10);
    const auto day = ReadTwoDigits(timeCode, 13);
    if (!year || !month || !day || !QDate::isValid(*year, *month, *day))
        return std::nullopt;
    return QDate(*year, *month, *day);
}

std::optional<QDate> UsnoDate(const QString &timeCode)
{
    const auto mjd = ReadDigits(timeCode, 1, 5);
    if (!mjd)
        return std::nullopt;
    return DateFromMjd(*mjd);
}

// USNO sends no leap flag: its 23:59:60 at the end of a month is the leap
// second.
std::optional<QTime> UsnoTimeOfDay(const QString &timeCode, const std::optional<QDate> &date)
{
    const auto h = ReadTwoDigits(timeCode, 11);
    const auto m = ReadTwoDigits(timeCode, 13);
    const auto s = ReadTwoDigits(timeCode, 15);
    if (!h || !m || !s)
        return std::nullopt;
    if (*s == 60 && date && IsLeapSecond(*date, *h, *m))
        return QTime(*h, *m, 59);
    if (!QTime::isValid(*h, *m, *s))
        return std::nullopt;
    return QTime(*h, *m, *s);
}

} // namespace

QDate DateFromMjd(qint64 mjd)
{
    return QDate::fromJulianDay(mjd + 2400001);
}

std::optional<int> ReadTwoDigits(const QString &text, int position1, int length)
{
    const auto value = ReadDigits(text, position1, length);
    if (!value)
        return std::nullopt;
    return int(*value);
}

std::optional<int> NistYear(const QString &timeCode)
{
    const auto yy = ReadTwoDigits(timeCode, 7);
    if (!yy)
        return std::nullopt;
    const auto mjd = ReadDigits(timeCode, 1, 5);
    if (!mjd)
        return *yy >= 90 ? 1900 + *yy : 2000 + *yy;
    const int near = DateFromMjd(*mjd).year();
    int year = near - near % 100 + *yy;
    if (year - near > 50)
        year -= 100;
    else if (near - year > 50)
        year += 100;
    return year;
}

std::optional<QDateTime> NistLineUtc(const QString &timeCode)
{
    const auto date = NistDate(timeCode);
    const auto time = NistTimeOfDay(timeCode, date);
    if (!date || !time)
        return std::nullopt;
    return QDateTime(*date, *time, Qt::UTC);
}

std::optional<QDateTime> UsnoLineUtc(const QString &timeCode)
{
    const auto date = UsnoDate(timeCode);
    const auto time = UsnoTimeOfDay(timeCode, date);
    if (!date || !time)
        return std::nullopt;
    return QDateTime(*date, *time, Qt::UTC);
}

std::optional<int> NistLeap(const QString &timeCode)
{
    // "61389 26-12-15 17:04:00 00 0 +.1 045.0 UTC(NIST) ": the leap flag is
    // character 28.
    const QString flag = timeCode.mid(27, 1);
    if (flag.size() != 1 || flag[0] < u'0' || flag[0] > u'2')
        return std::nullopt;
    return flag[0].unicode() - u'0';
}

namespace {

std::optional<double> Number(const QString &field)
{
    if (field.isEmpty() || field.contains(u' '))
        return std::nullopt;
    bool ok = false;
    const double value = field.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<double> NistDut1(const QString &timeCode)
{
    return Number(timeCode.mid(29, 3));
}

std::optional<double> NistAdvanceMs(const QString &timeCode)
{
    return Number(timeCode.mid(33, 5));
}

std::optional<DecodedTime> DecodeTimeCode(const QString &timeCode, const TimeService &service,
                                          const TimeSettings &settings)
{
    const std::optional<QDateTime> utc = service.fieldsUtc(timeCode);
    if (!utc)
        return std::nullopt;
    return DecodedTime{SettingsLocalTime(*utc, settings), QDateTime(utc->date(), utc->time(), Qt::UTC)};
}

QDateTime SettingsLocalTime(const QDateTime &utc, const TimeSettings &settings)
{
    QDateTime local = JoinDateAndTime(utc.date(), utc.time());
    local = local.addSecs(qint64(settings.zoneOffset) * 3600);
    if (settings.daylightSaving == 1)
        local = local.addSecs(3600);
    return local;
}

} // namespace tocksmith
