#include "setsystemclock.h"

#include "clock.h"
#include "sessionstate.h"

#include <array>

namespace tocksmith {

namespace {

constexpr qint64 kMSecsPerDay = 24 * 60 * 60 * 1000;

} // namespace

int SystemUtcOffsetAt(qint64 utcMSecs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::LocalTime).offsetFromUtc();
}

QDateTime ReceivedWallTime(const Context &ctx)
{
    // date() and time(), not isValid(): a local value in a daylight-saving
    // gap is invalid as a whole yet its fields are what was received.
    const ReceivedTime &received = ctx.receivedTime;
    const QDateTime &decoded = received.decodedDateTime;
    if (decoded.date().isValid() && decoded.time().isValid() && received.markerArrival && ctx.clock) {
        const auto elapsed = std::chrono::round<std::chrono::milliseconds>(ctx.clock->monotonic()
                                                                           - *received.markerArrival);
        return QDateTime(decoded.date(), decoded.time(), Qt::UTC).addMSecs(elapsed.count());
    }
    const QDateTime &ticked = ctx.timeSettings.newDateTime;
    if (ticked.date().isValid() && ticked.time().isValid())
        return QDateTime(ticked.date(), ticked.time(), Qt::UTC);
    return {};
}

QDateTime WallTimeToUtc(const QDateTime &wall, const UtcOffsetAt &offsetAt, const QDateTime &nearUtc)
{
    if (!wall.isValid())
        return {};
    const qint64 wallMs = QDateTime(wall.date(), wall.time(), Qt::UTC).toMSecsSinceEpoch();

    // No zone is more than a day from UTC, so the offsets a day either side
    // are those before and after any change that touches this wall time.
    const int offsetBefore = offsetAt(wallMs - kMSecsPerDay);
    const std::array<int, 3> offsets{offsetBefore, offsetAt(wallMs), offsetAt(wallMs + kMSecsPerDay)};

    qint64 chosen = 0;
    bool found = false;
    for (int offset : offsets) {
        const qint64 utcMs = wallMs - qint64(offset) * 1000;
        if (offsetAt(utcMs) != offset)
            continue;
        if (!found) {
            chosen = utcMs;
            found = true;
        } else if (nearUtc.isValid()) {
            const qint64 near = nearUtc.toMSecsSinceEpoch();
            if (qAbs(utcMs - near) < qAbs(chosen - near))
                chosen = utcMs;
        }
    }
    if (!found)
        chosen = wallMs - qint64(offsetBefore) * 1000;
    return QDateTime::fromMSecsSinceEpoch(chosen, Qt::UTC);
}

ClockSetResult SetSystemClock(Context &ctx)
{
    return SetSystemClock(ctx, SystemUtcOffsetAt);
}

ClockSetResult SetSystemClock(Context &ctx, const UtcOffsetAt &offsetAt)
{
    const QDateTime wall = ReceivedWallTime(ctx);
    ClockSetResult result;
    if (!wall.isValid()) {
        result.reason = QStringLiteral("No time has been received; press Dial first.");
    } else if (!ctx.clockSetter) {
        result.reason = QStringLiteral("This system offers the program no way to set the clock.");
    } else {
        const QDateTime nearUtc = ctx.clock ? ctx.clock->systemUtc() : QDateTime::currentDateTimeUtc();
        result = ctx.clockSetter->setSystemClock(WallTimeToUtc(wall, offsetAt, nearUtc));
    }

    if (!result.ok) {
        ctx.view->showMessage(QStringLiteral("The clock was not set. ") + result.reason);
        UpdateToolbar(ctx);
        return result;
    }

    // The clock tick goes on; from its next run Label2 shows the new system time.
    ctx.sessionState = StateClockSet;
    UpdateToolbar(ctx);
    ctx.view->setSystemTimeText(QString());
    ctx.view->setReceivedTimeText(QString());
    return result;
}

} // namespace tocksmith
