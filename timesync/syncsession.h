// The Dial and Hangup commands, and the clock tick that keeps the received
// time running.
#pragma once

#include "context.h"

namespace tocksmith {

void RunSyncSession(Context &ctx);
void CancelSyncSession(Context &ctx);

// Connects ctx.timer1 to ClockTick; once per context, before the first session.
void InstallClockTick(Context &ctx);
void StartClockTick(Context &ctx);
void StopClockTick(Context &ctx);
void ClockTick(Context &ctx);

} // namespace tocksmith
