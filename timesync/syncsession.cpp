// A synchronisation session, run inside the Dial click: find and initialise
// the modem, dial, capture and decode one line, start the clock tick, hang up.
// Each step raises sessionFailed itself (and has shown its message); the gate
// after it only looks at that flag. A Hangup click runs CancelSyncSession
// nested inside whichever wait is under way; the waits and steps then see
// sessionState 30 and return, and the next gate ends the session quietly.
//
// The received time is not counted tick by tick: each tick recomputes it as
// the decoded time plus the whole seconds elapsed on the monotonic clock since
// the on-time marker arrived, and the timer is re-armed for the next whole
// second after the marker, so late ticks neither drift nor shift the phase.
#include "syncsession.h"

#include "capture.h"
#include "datetext.h"
#include "decode.h"
#include "clock.h"
#include "modemlink.h"
#include "sessionstate.h"

#include <QObject>

namespace tocksmith {

namespace {

using namespace std::chrono_literals;

// A timer may wake this much before its second; the tick still counts it as
// that second rather than showing the previous one twice.
constexpr MonoTime kTickTolerance = 5ms;

bool Failed(const Context &ctx)
{
    return ctx.sessionFailed == -1;
}

void FailureEnding(Context &ctx)
{
    ctx.sessionFailed = 0;
    ctx.sessionState = StateFailed;
    UpdateToolbar(ctx);
}

std::optional<MonoTime> SinceMarker(const Context &ctx)
{
    if (!ctx.markerArrival || !ctx.clock)
        return std::nullopt;
    return ctx.clock->monotonic() - *ctx.markerArrival;
}

// Arms the single-shot tick for the next whole second after the marker.
void ArmNextTick(Context &ctx, std::optional<MonoTime> elapsed)
{
    ctx.timer1.setSingleShot(true);
    ctx.timer1.setTimerType(Qt::PreciseTimer);
    if (!elapsed || *elapsed < 0ns) {
        ctx.timer1.start(1000);
        return;
    }
    const auto next = (*elapsed + kTickTolerance) / 1s + 1;
    const MonoTime wait = next * MonoTime(1s) - *elapsed;
    ctx.timer1.start(int((wait + 999us) / 1ms));
}

} // namespace

void RunSyncSession(Context &ctx)
{
    const bool usno = ctx.timeSettings.useUsno != 0;
    ctx.sessionFailed = 0;
    ctx.sessionState = StateRunning;
    UpdateToolbar(ctx);

    InitialiseModem(ctx);
    if (Failed(ctx))
        return FailureEnding(ctx);
    DialService(ctx);
    if (Failed(ctx))
        return FailureEnding(ctx);
    if (usno)
        CaptureUsnoLine(ctx);
    else
        CaptureNistLine(ctx);
    if (Failed(ctx))
        return FailureEnding(ctx);
    if (usno)
        DecodeUsnoLine(ctx);
    else
        DecodeNistLine(ctx);
    if (Failed(ctx))
        return FailureEnding(ctx);

    StartClockTick(ctx);
    ctx.sessionState = StateHangingUp;
    UpdateToolbar(ctx);
    HangUpAfterSession(ctx);
    ctx.sessionState = StateReceived;
    UpdateToolbar(ctx);
}

void CancelSyncSession(Context &ctx)
{
    HangUpByUser(ctx);
    StopClockTick(ctx);
    ctx.view->setSystemTimeText(QString());
    ctx.view->setReceivedTimeText(QString());
    const qint16 saved = ctx.sessionState;
    ctx.sessionState = StateClockSet;
    UpdateToolbar(ctx);
    ctx.sessionState = saved;
}

void InstallClockTick(Context &ctx)
{
    QObject::connect(&ctx.timer1, &QTimer::timeout, &ctx.timer1, [&ctx] {
        ClockTick(ctx);
        ArmNextTick(ctx, SinceMarker(ctx));
    });
}

void StartClockTick(Context &ctx)
{
    ArmNextTick(ctx, SinceMarker(ctx));
}

void StopClockTick(Context &ctx)
{
    ctx.timer1.stop();
}

void ClockTick(Context &ctx)
{
    TimeSettings &ts = ctx.timeSettings;
    const std::optional<MonoTime> elapsed = SinceMarker(ctx);
    if (elapsed && ctx.decodedDateTime.isValid()) {
        const auto seconds = (*elapsed + kTickTolerance) / 1s;
        const QDateTime now = ctx.decodedDateTime.addSecs(seconds);
        if (now.isValid())
            ts.newDateTime = now;
    } else if (ts.newDateTime.isValid()) {
        const QDateTime next = ts.newDateTime.addSecs(1);
        if (next.isValid())
            ts.newDateTime = next;
    }

    if (ctx.sessionState > StateRunning && ctx.sessionState < StateFailed)
        ctx.view->setReceivedTimeText(GeneralDateText(ts.newDateTime));
    else
        ctx.view->setReceivedTimeText(QString());

    if (ctx.clock) {
        const QDateTime local = ctx.clock->systemUtc().toLocalTime();
        ctx.view->setSystemTimeText(ShortDateText(local.date()) + u' ' + LongTimeText(local.time()));
    }
}

} // namespace tocksmith
