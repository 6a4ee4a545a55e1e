// Decoding a captured time-code line into the received local time.
//
// NIST (ACTS) line, 1-based:  "61389 26-12-15 17:04:00 00 0 +.1 045.0 UTC(NIST) "
//   1-5 Modified Julian Day, 7-8 year, 10-11 month, 13-14 day, 16-23 UTC time.
// USNO line:                  "61389 349 170400 UTC"
//   1-5 Modified Julian Day, 11-12 hours, 13-14 minutes, 15-16 seconds.
//
// Both lines give UTC; local time adds the settings' whole-hour zone and, when
// daylightSaving is exactly 1, one hour. New Date shows that local wall-clock
// reading; it is marked Qt::UTC only so that hour and second arithmetic
// never meets the system zone's daylight-saving gaps.
//
// A 23:59:60 line (an inserted leap second) names 23:59:59 on the POSIX scale,
// and New Date shows that: it is what this computer's own clock shows beside
// it during that second, and a second later both go on to 00:00:00.
//
// The readers below take the date and time fields only, as the decoder needs
// them; the capture judges the whole line first (timeservice.h), so a line it
// accepts always decodes.
#pragma once

#include "records.h"
#include "timeservice.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace tocksmith {

// MJD 0 is 17 November 1858, Julian day 2400001.
QDate DateFromMjd(qint64 mjd);

// Two decimal digits exactly, or nothing.
std::optional<int> ReadTwoDigits(const QString &text, int position1, int length = 2);

// The four-digit year of a NIST line's two-digit year: the one nearest the
// year of the line's own day number, or 1990-2089 when that is not a number.
std::optional<int> NistYear(const QString &timeCode);

// The UTC date and time a line names, or nothing when its fields do not make
// a valid date and time; an inserted leap second reads as 23:59:59.
std::optional<QDateTime> NistLineUtc(const QString &timeCode);
std::optional<QDateTime> UsnoLineUtc(const QString &timeCode);

// A NIST line's service fields (leap flag, DUT1 in seconds, the advance in
// milliseconds), or nothing when the field is missing or not a number.
std::optional<int> NistLeap(const QString &timeCode);
std::optional<double> NistDut1(const QString &timeCode);
std::optional<double> NistAdvanceMs(const QString &timeCode);

// What a line gives the received time: the local time New Date starts from
// (ReceivedTime::decodedDateTime) and the UTC instant its marker names
// (ReceivedTime::markerUtc).
struct DecodedTime {
    QDateTime local;
    QDateTime utc;
};

// A UTC time as the wall clock of the settings' zone shows it: zoneOffset
// hours and, when daylightSaving is exactly 1, one more.
QDateTime SettingsLocalTime(const QDateTime &utc, const TimeSettings &settings);

// Reads timeCode, a line of `service`, with the settings' zoneOffset and
// daylightSaving; nothing when it names no time.
std::optional<DecodedTime> DecodeTimeCode(const QString &timeCode, const TimeService &service,
                                          const TimeSettings &settings);

} // namespace tocksmith
