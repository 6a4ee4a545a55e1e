// A synchronisation session, run inside the Dial click: find and initialise
// the modem, dial, capture the time from the service's lines and decode the
// last one, start the clock tick, hang up. The service is the record the
// settings choose (timeservice.h); every step asks that record.
// Each step raises sessionFailed itself (and has shown its message, noting
// the failure in the call's outcome); the gate after it only looks at that
// flag. A Hangup click runs CancelSyncSession nested inside whichever wait is
// under way; the waits and steps then see StateUserHangup and return, and the
// next gate ends the session quietly, the call's outcome Cancelled.
#include "syncsession.h"

#include "capture.h"
#include "clocktick.h"
#include "decode.h"
#include "modemlink.h"
#include "sessionstate.h"
#include "timeservice.h"

#include <cmath>

namespace tocksmith {

namespace {

bool Failed(const Context &ctx)
{
    return ctx.sessionFailed;
}

CallOutcome FailureEnding(Context &ctx)
{
    ctx.sessionFailed = false;
    ctx.sessionState = StateFailed;
    UpdateToolbar(ctx);
    // Nothing was shown: the user hung up, and knows.
    if (ctx.callOutcome.received())
        ctx.callOutcome.add(FailedCall(kCancelledMessage));
    return ctx.callOutcome;
}

} // namespace

QString CallSummaryText(const ReceivedTime &received)
{
    // Positive offset: the service is ahead, so the system clock is slow.
    const double offset = received.offsetSeconds;
    const QString amount = QString::number(std::abs(offset), 'f', 3);
    return QStringLiteral("Clock is %1 s %2; line %3")
        .arg(amount, offset < 0 ? QStringLiteral("fast") : QStringLiteral("slow"),
             received.calibrated ? QStringLiteral("calibrated") : QStringLiteral("not calibrated"));
}

CallOutcome RunSyncSession(Context &ctx, const SampleSinks &sinks)
{
    const TimeService &service = ServiceFor(ctx.timeSettings);
    ctx.sessionFailed = false;
    ctx.callOutcome = {};
    ctx.sessionState = StateRunning;
    UpdateToolbar(ctx);

    InitialiseModem(ctx);
    if (Failed(ctx))
        return FailureEnding(ctx);
    DialService(ctx);
    if (Failed(ctx))
        return FailureEnding(ctx);
    CaptureTimeCode(ctx, service, sinks);
    if (Failed(ctx))
        return FailureEnding(ctx);
    DecodeTimeCode(ctx, service);
    if (Failed(ctx))
        return FailureEnding(ctx);

    StartClockTick(ctx);
    ctx.devices.view.setCallSummaryText(CallSummaryText(ctx.receivedTime));
    ctx.sessionState = StateHangingUp;
    UpdateToolbar(ctx);
    HangUpAfterSession(ctx);
    ctx.sessionState = StateReceived;
    UpdateToolbar(ctx);
    // The time is in, whatever the hang-up after it said.
    ctx.callOutcome = {std::nullopt, QString(), ctx.callOutcome.hangupUnconfirmed, ctx.callOutcome.answered};
    return ctx.callOutcome;
}

void CancelSyncSession(Context &ctx)
{
    // Only the Dial command sets 10, and it replaces it before it returns.
    const bool sessionRunning = ctx.sessionState == StateRunning;
    HangUpByUser(ctx);
    StopClockTick(ctx);
    ctx.devices.view.setSystemTimeText(QString());
    ctx.devices.view.setReceivedTimeText(QString());
    ctx.devices.view.setCallSummaryText(QString());
    // An interrupted session still has to unwind through the pause it was in;
    // until its failure ending shows the idle row, Dial and Exit stay off so
    // that no second session starts inside the first.
    if (sessionRunning)
        return;
    const SessionState saved = ctx.sessionState;
    ctx.sessionState = StateClockSet;
    UpdateToolbar(ctx);
    ctx.sessionState = saved;
}

} // namespace tocksmith
