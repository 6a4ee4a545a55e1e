// The Update command: sets the computer's clock from the received time.
//
// The time line names a UTC instant, and that instant is what is set: the
// marker's UTC plus the time the monotonic clock has measured since the
// marker arrived, taken once, to the millisecond, just before the setter is
// called. The settings' zone and daylight-saving hour only make the local
// time shown in New Date; they never take part in the value set. When they
// give this moment a UTC offset other than this computer's, the clock will
// show another local time than New Date, and Update asks first.
//
// When the system's automatic time synchronisation is on it would undo the
// change (and the time service refuses it), so Update asks whether to turn
// it off first.
//
// While the setter waits for an answer (an authorisation dialog may be up)
// the window goes on; Dial, Update, Options and Exit are disabled so that
// nothing starts twice or ends the program under the wait.
//
// A refused change is shown and the received time stays ready (StateReceived,
// Update enabled), so that the user can remove the cause and press Update
// again. A No to a question leaves everything as it was, without a message.
#pragma once

#include "clocksetter.h"
#include "context.h"

#include <functional>

namespace tocksmith {

// Seconds east of UTC that a zone applies at a UTC instant (ms since epoch).
using UtcOffsetAt = std::function<int(qint64 utcMSecs)>;
// The system's local-time rules.
int SystemUtcOffsetAt(qint64 utcMSecs);

// Seconds east of UTC that Options -> Time gives: the zone's whole hours and
// the daylight-saving hour.
int SettingsUtcOffset(const TimeSettings &ts);

// The service's UTC time at this moment. Without a marker time it is the
// tick-advanced newDateTime taken back through the settings' offset. Invalid
// when no time has been received.
QDateTime ReceivedUtc(const Context &ctx);

// "UTC+01:00", "UTC−05:00" (a minus sign), "UTC+05:30".
QString UtcOffsetText(int secondsEast);

// Why the clock will not show New Date's time once set to utc: the
// settings' offset and this computer's differ at that instant. Empty when
// they agree.
QString ZoneDifferenceText(const TimeSettings &ts, const QDateTime &utc, const UtcOffsetAt &offsetAt);

// The toolbar while the clock is being set: Help only.
constexpr ToolbarRow kSettingClockRow{false, false, false, false, true, false};

// Returns the outcome; the window needs none, the console reports it.
ClockSetResult SetSystemClock(Context &ctx);
ClockSetResult SetSystemClock(Context &ctx, const UtcOffsetAt &offsetAt);

} // namespace tocksmith
