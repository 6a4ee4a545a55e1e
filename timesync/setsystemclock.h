// The Update command: sets the computer's clock from the received time.
//
// The time set is taken once, to the millisecond: the decoded time plus the
// time the monotonic clock has measured since the on-time marker arrived. The
// tick-advanced newDateTime is only the fallback, as it holds whole seconds
// and falls behind with every late tick. That one value goes to the setter as
// one UTC instant, so date and time cannot come from two readings that
// straddle midnight.
//
// The received time is local wall-clock time. It becomes UTC by the system's
// rules for that local time; in the hour a daylight-saving change skips or
// repeats the rules alone do not decide, see WallTimeToUtc.
//
// A refused change is shown and the received time stays ready (StateReceived,
// Update enabled), so that the user can remove the cause and press Update again.
#pragma once

#include "clocksetter.h"
#include "context.h"

#include <functional>

namespace tocksmith {

// Seconds east of UTC that a zone applies at a UTC instant (ms since epoch).
using UtcOffsetAt = std::function<int(qint64 utcMSecs)>;
// The system's local-time rules.
int SystemUtcOffsetAt(qint64 utcMSecs);

// The received local time at this moment as wall-clock fields: read date()
// and time(); the value carries Qt::UTC only so that adding to it is plain
// calendar arithmetic. Invalid when no time has been received.
QDateTime ReceivedWallTime(const Context &ctx);

// The UTC instant of a local wall-clock time under a zone's rules. A time
// that the change to daylight saving skips is read with the offset in force
// before the change (02:30 becomes 03:30 of the new offset); a time that the
// change back repeats is the occurrence nearer to nearUtc, the system clock.
QDateTime WallTimeToUtc(const QDateTime &wall, const UtcOffsetAt &offsetAt, const QDateTime &nearUtc);

// Returns the setter's answer; the window needs none, the console reports it.
ClockSetResult SetSystemClock(Context &ctx);
ClockSetResult SetSystemClock(Context &ctx, const UtcOffsetAt &offsetAt);

} // namespace tocksmith
