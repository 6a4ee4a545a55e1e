// What tocksmith-sync prints on standard output.
#pragma once

#include "clocksetter.h"
#include "records.h"
#include "session.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace tocksmith {

// The received local date and time, as decoded.
QByteArray ReceivedText(const ReceivedTime &received);
// The plain report: the received local date and time, the zone it is in
// (the settings'), and the clock's offset with its bound and the line's
// calibration, e.g. "2026-12-16 02:11:47 UTC-05:00; clock 0.412 s slow,
// +/- 3 ms; line calibrated" (ASCII, as any console shows it).
// The date and time come first, as scripts read them.
QByteArray ReceivedReport(const ReceivedTime &received, const TimeSettings &settings);
// "UTC-05:00": the offset written in ASCII, as a console shows it anywhere.
QString ConsoleUtcOffsetText(int secondsEast);
// {"service", "timeCode", "received", "utc", "offset"}: utc is the instant
// the marker named, to the microsecond ("…T07:11:46.000000Z"); offset the
// service's UTC minus the system's UTC when the marker arrived, in seconds
// to the microsecond, the value calls.log records; then "marker",
// "advanceMs", "samples", "spreadMs", "calibrated", "uncertaintyMs" (the
// offset's 95 % bound, ms), and the line's "leap",
// "dut1" and "delayMs" where the service sends them.
QByteArray SuccessJson(const Session &session, const TimeSettings &settings);
// {"error": message}, with "reason" when the failure tells why.
QByteArray ErrorJson(const QString &message, const QString &reason = {});
// A JSON object with "settingsWarning" added; unchanged for an empty warning.
QByteArray WithSettingsWarning(const QByteArray &json, const QString &warning);
// A JSON object with "clockSet" added, and "clockError" when it was not set.
QByteArray WithClockResult(const QByteArray &json, const ClockSetResult &result);
// A JSON object with "samplesSent" added: how many samples of this call
// the time daemon took.
QByteArray WithSamplesSent(const QByteArray &json, int samplesSent);
// A JSON object with the member `name` added, holding `value`.
QByteArray WithMember(const QByteArray &json, const char *name, const QJsonObject &value);
// {"skipped": reason}: no call was needed.
QByteArray SkippedJson(const QString &reason);

} // namespace tocksmith
