#include "clocktick.h"

#include "clock.h"
#include "datetext.h"

#include <QObject>

namespace tocksmith {

namespace {

using namespace std::chrono_literals;

// A timer may wake this much before its second; the tick still counts it as
// that second rather than showing the previous one twice.
constexpr MonoTime kTickTolerance = 5ms;
constexpr MonoTime kTickPeriod = 1s;

std::optional<MonoTime> SinceMarker(const Context &ctx)
{
    if (!ctx.receivedTime.markerArrival)
        return std::nullopt;
    return ctx.devices.clock.monotonic() - *ctx.receivedTime.markerArrival;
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
        ArmNextTick(ctx, SinceMarker(ctx));
    });
}

void StartClockTick(Context &ctx)
{
    ArmNextTick(ctx, SinceMarker(ctx));
}

void StopClockTick(Context &ctx)
{
    ctx.clockTickTimer.stop();
}

void ClockTick(Context &ctx)
{
    TimeSettings &ts = ctx.timeSettings;
    const QDateTime &decoded = ctx.receivedTime.decodedDateTime;
    const std::optional<MonoTime> elapsed = SinceMarker(ctx);
    if (elapsed && decoded.isValid()) {
        const ReceivedTime &received = ctx.receivedTime;
        const auto seconds = received.markerUtc.isValid()
            ? (received.utcAfter(*elapsed + kTickTolerance) - ToUtcTime(received.markerUtc)) / kTickPeriod
            : (*elapsed + kTickTolerance) / kTickPeriod;
        const QDateTime now = decoded.addSecs(seconds);
        if (now.isValid())
            ts.newDateTime = now;
    } else if (ts.newDateTime.isValid()) {
        const QDateTime next = ts.newDateTime.addSecs(1);
        if (next.isValid())
            ts.newDateTime = next;
    }

    // Between the dial's end and a failure the received time is worth showing.
    if (ctx.sessionState > StateRunning && ctx.sessionState < StateFailed)
        ctx.devices.view.setReceivedTimeText(GeneralDateText(ts.newDateTime));
    else
        ctx.devices.view.setReceivedTimeText(QString());

    const QDateTime local = ctx.devices.clock.systemUtc().toLocalTime();
    ctx.devices.view.setSystemTimeText(ShortDateText(local.date()) + u' ' + LongTimeText(local.time()));
}

} // namespace tocksmith
