#include "clocktick.h"

#include "clock.h"
#include "datetext.h"
#include "decode.h"
#include "syncsession.h"
#include "uncertainty.h"

#include <QObject>

namespace tocksmith {

namespace {

using namespace std::chrono_literals;

// A timer may wake this much before its second; the tick still counts it as
// that second rather than showing the previous one twice.
constexpr MonoTime kTickTolerance = 5ms;
constexpr MonoTime kTickPeriod = 1s;

std::optional<MonoTime> SinceMarker(const ReceivedTime &received, const Clock &clock)
{
    if (!received.markerArrival)
        return std::nullopt;
    return clock.monotonic() - *received.markerArrival;
}

// Arms the single-shot tick for the next whole second after the marker.
void ArmNextTick(Context &ctx, std::optional<MonoTime> elapsed)
{
    QTimer &timer = ctx.clockTickTimer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    if (!elapsed || *elapsed < 0ns) {
        timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(kTickPeriod));
        return;
    }
    const auto next = (*elapsed + kTickTolerance) / kTickPeriod + 1;
    const MonoTime wait = next * kTickPeriod - *elapsed;
    timer.start(int((wait + 999us) / 1ms));
}

} // namespace

void InstallClockTick(Context &ctx)
{
    QObject::connect(&ctx.clockTickTimer, &QTimer::timeout, &ctx.clockTickTimer, [&ctx] {
        ClockTick(ctx);
        ArmNextTick(ctx, SinceMarker(ctx.session.received, ctx.devices.clock));
    });
}

void StartClockTick(Context &ctx)
{
    ArmNextTick(ctx, SinceMarker(ctx.session.received, ctx.devices.clock));
}

void StopClockTick(Context &ctx)
{
    ctx.clockTickTimer.stop();
}

QDateTime ReceivedLocalTime(const ReceivedTime &received, MonoTime now)
{
    const QDateTime &decoded = received.decodedDateTime;
    if (!received.markerArrival || !decoded.isValid())
        return {};
    const MonoTime elapsed = now - *received.markerArrival;
    const auto seconds = received.markerUtc.isValid()
        ? (received.utcAfter(elapsed + kTickTolerance) - ToUtcTime(received.markerUtc)) / kTickPeriod
        : (elapsed + kTickTolerance) / kTickPeriod;
    return decoded.addSecs(seconds);
}

void ClockTick(Context &ctx)
{
    const QDateTime received = ReceivedLocalTime(ctx.session.received, ctx.devices.clock.monotonic());

    // Between the dial's end and a failure the received time is worth showing.
    if (ctx.session.state > StateRunning && ctx.session.state < StateFailed)
        ctx.devices.view.setReceivedTimeText(GeneralDateText(received));
    else
        ctx.devices.view.setReceivedTimeText(QString());

    // Until Update sets it, the line under New Date tells how good the time
    // is now: the call's bound, grown with the time's age.
    if (ctx.session.state == StateReceived && ctx.session.received.markerArrival)
        ctx.devices.view.setCallSummaryText(
            CallSummaryText(ctx.session.received,
                            ReceivedUncertaintyMs(ctx.session.received, ctx.session.clockDriftPpm,
                                                  ctx.devices.clock.monotonic())));

    const QDateTime local = ctx.devices.clock.systemUtc().toLocalTime();
    ctx.devices.view.setSystemTimeText(ShortDateText(local.date()) + u' ' + LongTimeText(local.time()));
}

void FollowSettingsZone(Context &ctx)
{
    ReceivedTime &received = ctx.session.received;
    if (!received.markerUtc.isValid())
        return;
    received.decodedDateTime = SettingsLocalTime(received.markerUtc, ctx.timeSettings);
    if (ctx.clockTickTimer.isActive())
        ClockTick(ctx);
}

} // namespace tocksmith
