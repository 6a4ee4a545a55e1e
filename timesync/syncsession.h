// The Dial and Hangup commands.
#pragma once

#include "context.h"

namespace tocksmith {

// "Clock is 0.213 s slow; line calibrated": how far the system clock was
// from the service during the call, and whether NIST calibrated the line.
QString CallSummaryText(const ReceivedTime &received);

void RunSyncSession(Context &ctx);
void CancelSyncSession(Context &ctx);

} // namespace tocksmith
