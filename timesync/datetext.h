// Dates and times as the user reads them: the system locale's short-date and
// long-time forms. The received time is a wall-clock reading in the zone the
// settings name, not in the system's zone, so the forms here never print a
// zone name: the system's would be wrong beside it. The locale is QLocale(),
// which is the system's unless the program sets another default (tests do).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace tocksmith {

QString ShortDateText(const QDate &date);
QString LongTimeText(const QTime &time);
// Short date, one blank, long time; the date alone at exactly midnight.
QString GeneralDateText(const QDateTime &value);

// The long-time format of the system locale without its zone name.
QString LongTimeFormat();

// A date and a time of day joined into one value, by way of their texts (a
// date written alone, two blanks, a time written alone, read back as one).
// Where the round trip would change the value - a two-digit-year short form
// reads back in the wrong century, a long form without seconds loses them -
// the two are joined directly. The result is marked Qt::UTC only so that
// later hour arithmetic is plain calendar arithmetic.
QDateTime JoinDateAndTime(const QDate &date, const QTime &time);

} // namespace tocksmith
