#include "tf583timecode.h"

#include "linefields.h"

#include <QDateTime>

namespace tocksmith {

namespace {

const Tf583Zone *Tf583ZoneNamed(QByteArrayView name)
{
    for (const Tf583Zone &zone : kTf583Zones) {
        if (zone.name == name)
            return &zone;
    }
    return nullptr;
}

// "000" (PTB) or "+00" / "-00" (INRIM): none. Else '+' (a second added)
// or '-' (one taken away) and the month at whose end it falls. It counts
// only in that month of the line's UTC date: an announcement ahead of its
// month is no leap second of this one.
std::optional<Leap> Tf583Leap(QByteArrayView field, int utcMonth)
{
    if (field == "000" || field == "+00" || field == "-00")
        return LeapNone;
    const int month = Digits(field, 1, 2);
    if ((field[0] != '+' && field[0] != '-') || month < 1 || month > 12)
        return std::nullopt;
    if (month != utcMonth)
        return LeapNone;
    return field[0] == '+' ? LeapInsertSecond : LeapDeleteSecond;
}

} // namespace

// Noise in any field makes the line no sample, as a zone that disagrees
// with the UTC fields does.
std::optional<LineTime> ReadTf583TimeCode(QByteArrayView code)
{
    if (!MatchesPicture(code, kTf583TimeCodePicture))
        return std::nullopt;
    const Tf583Zone *zone = Tf583ZoneNamed(code.sliced(20, 5));
    const char hourMark = code[13];
    if (!zone || (hourMark != ':' && hourMark != zone->repeatedHourMark))
        return std::nullopt;
    const QDate date(Digits(code, 37, 4), Digits(code, 41, 2), Digits(code, 43, 2));
    if (!date.isValid() || DateFromMjd(Digits(code, 49, 5)) != date)
        return std::nullopt;
    const std::optional<Leap> leap = Tf583Leap(code.sliced(56, 3), date.month());
    if (!leap)
        return std::nullopt;
    const int hour = Digits(code, 45, 2);
    const int minute = Digits(code, 47, 2);
    const int second = Digits(code, 17, 2);
    const std::optional<std::chrono::seconds> ofDay = SecondOfDay(date, hour, minute, second, *leap);
    if (!ofDay)
        return std::nullopt;

    const QDateTime local = QDateTime(date, QTime(hour, minute), Qt::UTC).addSecs(zone->hoursAhead * 3600);
    const QDate localDate = local.date();
    if (Digits(code, 0, 4) != localDate.year() || Digits(code, 5, 2) != localDate.month()
        || Digits(code, 8, 2) != localDate.day() || Digits(code, 11, 2) != local.time().hour()
        || Digits(code, 14, 2) != local.time().minute() || Digits(code, 25, 1) != localDate.dayOfWeek()
        || Digits(code, 26, 2) != localDate.weekNumber() || Digits(code, 28, 3) != localDate.dayOfYear())
        return std::nullopt;

    LineTime time;
    time.utc = Midnight(date) + *ofDay;
    time.leapSecond = second == 60;
    time.leap = *leap;
    time.dut1 = (code[54] == '-' ? -1 : 1) * Digits(code, 55, 1) / 10.0;
    time.delayMs = Digits(code, 59, 3);
    return time;
}

} // namespace tocksmith
