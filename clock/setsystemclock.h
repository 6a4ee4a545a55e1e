// The Update command: sets the computer's clock from the received time.
//
// The time line names a UTC instant, and that instant is what is set: the
// marker's UTC plus the elapsed time (suspend included) measured since the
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
//
// A change still unanswered when the setter's wait ends (an authorisation
// dialog left open) may land later: the user is told, and Dial and Update
// stay disabled until the answer comes, so that no second step follows it.
// The answer then sets the window as an immediate one would have.
//
// A received time ages on the elapsed clock, which counts suspended time but
// runs at the rate of the computer's own oscillator; past kMostReceivedAge
// that rate's error outweighs the call's accuracy, so such a time is not set:
// Update says how old it is and the session is over (Dial is next).
#pragma once

#include "clock.h"
#include "clocksetter.h"
#include "context.h"

#include <chrono>
#include <functional>
#include <optional>

namespace tocksmith {

// Seconds east of UTC that a zone applies at a UTC instant (ms since epoch).
using UtcOffsetAt = std::function<int(qint64 utcMSecs)>;
// The system's local-time rules.
int SystemUtcOffsetAt(qint64 utcMSecs);

// Seconds east of UTC that Options -> Time gives: the zone's whole hours and
// the daylight-saving hour.
int SettingsUtcOffset(const TimeSettings &ts);

// The service's UTC time at this moment, to the millisecond; invalid when no
// time has been received.
QDateTime ReceivedUtc(const ReceivedTime &received, const Clock &clock);

// How old a received time may be and still be set: kMostReceivedAge
// (receivedtime.h, where the window reads it too).

// How long ago the received time's marker arrived, on the elapsed clock;
// nullopt when there is no marker time to age.
std::optional<MonoTime> ReceivedAge(const ReceivedTime &received, const Clock &clock);

// An age as a person reads it: "45 s", "12 min 5 s", "3 h 20 min", "2 d 4 h".
QString AgeText(MonoTime age);

// The line under New Date once Update has set the clock: how far the clock
// was from the service's time when it was set, and how far that time may
// have been off, e.g. "Clock set; it was 0.500 s fast, ± 7 ms; line
// calibrated".
QString ClockSetSummaryText(double stepSeconds, double uncertaintyMs, bool calibrated);

// "UTC+01:00", "UTC−05:00" (a minus sign), "UTC+05:30".
QString UtcOffsetText(int secondsEast);

// Why the clock will not show New Date's time once set to utc: the
// settings' offset and this computer's differ at that instant. Empty when
// they agree.
QString ZoneDifferenceText(const TimeSettings &ts, const QDateTime &utc, const UtcOffsetAt &offsetAt);

// The main window's line while Options -> Time gives `utc` another UTC
// offset than this computer's: which zone New Date shows and where it is
// set. Empty when they agree. Nothing is changed for the user: the
// settings' zone may be meant (a clock kept on another zone's time).
QString ZoneNoticeText(const TimeSettings &ts, const QDateTime &utc, const UtcOffsetAt &offsetAt);

// The toolbar while the clock is being set: Help only.
constexpr ToolbarRow kSettingClockRow{false, false, false, false, true, false};

// Returns the outcome; the window needs none, the console reports it. It
// asks on the view, sets through the setter and moves the session on, so it
// takes the whole context.
ClockSetResult SetSystemClock(Context &ctx);
ClockSetResult SetSystemClock(Context &ctx, const UtcOffsetAt &offsetAt);

} // namespace tocksmith
