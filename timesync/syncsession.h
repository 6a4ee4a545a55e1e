// The Dial and Hangup commands.
#pragma once

#include "calloutcome.h"
#include "context.h"

namespace tocksmith {

// "Clock is 0.213 s slow; line calibrated": how far the system clock was
// from the service during the call, and whether NIST calibrated the line.
QString CallSummaryText(const ReceivedTime &received);

// How the call went: received, or the failure that ended it.
CallOutcome RunSyncSession(Context &ctx);
void CancelSyncSession(Context &ctx);

} // namespace tocksmith
