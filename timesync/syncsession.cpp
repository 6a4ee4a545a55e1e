// A synchronisation session, run inside the Dial click: find and initialise
// the modem, dial, capture the time from the service's lines (which sets the
// received time), start the clock tick, hang up. The service is the record the
// settings choose (timeservice.h); every step asks that record.
// Each step raises session.failed itself (and has shown its message, noting
// the failure in the call's outcome); the gate after it only looks at that
// flag. A Hangup click runs CancelSyncSession nested inside whichever wait is
// under way; the waits and steps then see StateUserHangup and return, and the
// next gate ends the session quietly, the call's outcome Cancelled.
#include "syncsession.h"

#include "capture.h"
#include "clocktick.h"
#include "modemlink.h"
#include "servicechoice.h"
#include "sessionstate.h"
#include "timeservice.h"
#include "uncertainty.h"

#include <cmath>

namespace tocksmith {

namespace {

bool Failed(const Context &ctx)
{
    return ctx.session.failed;
}

CallOutcome FailureEnding(Context &ctx)
{
    ctx.session.failed = false;
    ctx.session.state = StateFailed;
    UpdateToolbar(ctx.devices.view, ctx.session);
    // Nothing was shown: the user hung up, and knows.
    if (ctx.session.outcome.received())
        ctx.session.outcome.add(FailedCall(kCancelledMessage));
    return ctx.session.outcome;
}

} // namespace

QString CallSummaryText(const ReceivedTime &received)
{
    return CallSummaryText(received, received.uncertaintyMs);
}

QString CallSummaryText(const ReceivedTime &received, double agedUncertaintyMs)
{
    // Positive offset: the service is ahead, so the system clock is slow.
    const double offset = received.offsetSeconds;
    const QString amount = QString::number(std::abs(offset), 'f', 3);
    return QStringLiteral("Clock is %1 s %2, %3; line %4")
        .arg(amount, offset < 0 ? QStringLiteral("fast") : QStringLiteral("slow"),
             UncertaintyText(agedUncertaintyMs),
             received.calibrated ? QStringLiteral("calibrated") : QStringLiteral("not calibrated"));
}

CallOutcome RunSyncSession(Context &ctx, const SampleSinks &sinks)
{
    const TimeService &service = ServiceFor(ctx.timeSettings);
    ctx.session.beginCall();
    ctx.session.callStarted = ctx.devices.clock.monotonic();
    UpdateToolbar(ctx.devices.view, ctx.session);

    InitialiseModem(ctx);
    if (Failed(ctx))
        return FailureEnding(ctx);
    DialService(ctx);
    if (Failed(ctx))
        return FailureEnding(ctx);
    CaptureTimeCode(ctx, service, sinks);
    if (Failed(ctx))
        return FailureEnding(ctx);

    StartClockTick(ctx);
    ctx.devices.view.setCallSummaryText(CallSummaryText(ctx.session.received));
    ctx.session.state = StateHangingUp;
    UpdateToolbar(ctx.devices.view, ctx.session);
    HangUpAfterSession(ctx);
    ctx.session.state = StateReceived;
    UpdateToolbar(ctx.devices.view, ctx.session);
    // The time is in, whatever the hang-up after it said.
    ctx.session.outcome = {std::nullopt,
                           QString(),
                           ctx.session.outcome.hangupUnconfirmed,
                           ctx.session.outcome.answered,
                           {}};
    return ctx.session.outcome;
}

void CancelSyncSession(Context &ctx)
{
    // Only the Dial command sets 10, and it replaces it before it returns.
    const bool sessionRunning = ctx.session.state == StateRunning;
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
    const SessionState saved = ctx.session.state;
    ctx.session.state = StateClockSet;
    UpdateToolbar(ctx.devices.view, ctx.session);
    ctx.session.state = saved;
}

} // namespace tocksmith
