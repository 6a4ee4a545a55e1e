// What the services' time-code readers share: a line judged by its picture
// (timeservice.h says what the picture's letters mean), its digits read as
// numbers, and the calendar arithmetic of a line's date and second.
#pragma once

#include "clock.h"
#include "leap.h"

#include <QByteArrayView>
#include <QDate>
#include <chrono>
#include <optional>

namespace tocksmith {

bool MatchesPicture(QByteArrayView bytes, const char *picture);
// The number that `count` digits from `from` make; they must be digits.
int Digits(QByteArrayView text, qsizetype from, qsizetype count);
// MJD 0 is 17 November 1858.
QDate DateFromMjd(qint64 mjd);
// hh:mm:ss of a line dated `date`, or nothing when it names no second of
// that day. 23:59:60 is a second only where an inserted leap second may
// fall, the end of a month, and only when the line may announce one; a
// deleted 23:59:59 is no second at all.
std::optional<std::chrono::seconds> SecondOfDay(const QDate &date, int h, int m, int s, Leap leap);
UtcTime Midnight(const QDate &date);

} // namespace tocksmith
