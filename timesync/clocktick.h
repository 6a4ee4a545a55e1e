// The clock tick: once a second it shows the system time and the running
// received time (Timer1 of the main window, ctx.clockTickTimer).
//
// The received time is not counted tick by tick: each tick recomputes it as
// the decoded time plus the whole seconds elapsed on the elapsed clock since
// the on-time marker arrived (a leap second the line announced repeating or
// skipping one, as the system clock does), and the timer is re-armed for the
// next whole second after the marker, so late ticks neither drift nor shift
// the phase. Until Update sets the time, each tick also renews the line
// under New Date with the call's bound as it has grown with the time's age.
#pragma once

#include "context.h"

namespace tocksmith {

// These take the whole context: the timer lives there, and a tick shows the
// session's received time by the clock on the view.
// Connects ctx.clockTickTimer to ClockTick; once per context, before the
// first session.
void InstallClockTick(Context &ctx);
void StartClockTick(Context &ctx);
void StopClockTick(Context &ctx);
void ClockTick(Context &ctx);
// The settings' zone or daylight-saving hour may have changed (Options
// closed): the received time is shown in the settings' zone from now on,
// at once, as Update's question compares that zone with the computer's.
void FollowSettingsZone(Context &ctx);

// The received local time New Date shows at `now` on the elapsed clock:
// the decoded time plus the whole seconds since the marker arrived (a tick
// a little early counting as its second); invalid until a time with its
// marker's arrival has been received.
QDateTime ReceivedLocalTime(const ReceivedTime &received, MonoTime now);

} // namespace tocksmith
