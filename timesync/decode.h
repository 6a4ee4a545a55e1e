// What a line's time becomes in the received time: the UTC instant its
// marker names and the local time New Date starts from.
//
// The capture reads each line strictly (the service's readTimeCode, in
// timeservice.h) before it uses its second, so a line it took always names a
// time; that reading is the only one. Local time adds the settings'
// whole-hour zone and, when daylightSaving is exactly 1, one hour. New Date
// shows that local wall-clock reading; it is marked Qt::UTC only so that hour
// and second arithmetic never meets the system zone's daylight-saving gaps.
//
// An inserted leap second (23:59:60) reads as 23:59:59 on the POSIX scale,
// and New Date shows that: it is what this computer's own clock shows beside
// it during that second, and a second later both go on to 00:00:00.
#pragma once

#include "linetime.h"
#include "records.h"

#include <QDateTime>

namespace tocksmith {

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

// The received time of a line the service's reader took, with the settings'
// zoneOffset and daylightSaving.
DecodedTime DecodeLineTime(const LineTime &time, const TimeSettings &settings);

} // namespace tocksmith
