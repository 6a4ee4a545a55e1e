// The Dial and Hangup commands.
#pragma once

#include "calloutcome.h"
#include "context.h"
#include "timesample.h"

namespace tocksmith {

// "Clock is 0.213 s slow, ± 3 ms; line calibrated": how far the system
// clock was from the service during the call, how far that figure may be
// off (95 %), and whether the service calibrated the line.
QString CallSummaryText(const ReceivedTime &received);
// The same with the bound the received time has aged to since the call.
QString CallSummaryText(const ReceivedTime &received, double agedUncertaintyMs);

// One call. Each second it uses goes to `sinks` as it comes (a refusal fails
// the call); how the call went comes back: received, or the failure that
// ended it. It orchestrates the whole call, so it takes the whole context.
CallOutcome RunSyncSession(Context &ctx, const SampleSinks &sinks = {});
void CancelSyncSession(Context &ctx);

} // namespace tocksmith
