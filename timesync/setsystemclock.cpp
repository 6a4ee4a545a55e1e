#include "setsystemclock.h"

#include "clock.h"
#include "sessionstate.h"

namespace tocksmith {

namespace {

constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;

const QString kNotSetPrefix = QStringLiteral("The clock was not set. ");
const QString kSetTheClock = QStringLiteral("Set the clock?");
const QString kAutomaticSyncFact =
    QStringLiteral("Automatic time synchronisation is on and would undo this change.");
const QString kTurnOffAndSet = QStringLiteral("Turn it off and set the clock?");
const QString kAutomaticSyncReason = QStringLiteral("Automatic time synchronization is on; turn it off "
                                                    "in the system's date and time settings first.");

QString ShortTime(const QDateTime &utc, int secondsEast)
{
    return utc.addSecs(secondsEast).time().toString(QStringLiteral("HH:mm"));
}

// The questions, then the set. The instant is read again after each
// question, as the user may take a while to answer.
ClockSetResult AskAndSet(Context &ctx, const UtcOffsetAt &offsetAt)
{
    const QString zoneFact = ZoneDifferenceText(ctx.timeSettings, ReceivedUtc(ctx), offsetAt);
    if (!zoneFact.isEmpty() && !ctx.view->ask(Question::ZoneDiffers, zoneFact, kSetTheClock))
        return ClockSetResult::Declined();

    // The service may take long (an authorisation dialog); the window goes
    // on meanwhile, but nothing may start twice.
    ctx.view->setToolbarEnabled(kSettingClockRow);
    if (ctx.clockSetter->automaticSyncOn()) {
        if (!ctx.view->ask(Question::TurnOffAutomaticSync, kAutomaticSyncFact, kTurnOffAndSet))
            return ClockSetResult::Declined(kAutomaticSyncReason);
        ClockSetResult off = ctx.clockSetter->turnOffAutomaticSync();
        if (!off.ok)
            return off;
    }
    const QDateTime target = ReceivedUtc(ctx);
    ClockSetResult result = ctx.clockSetter->setSystemClock(target);
    result.utc = target;
    return result;
}

} // namespace

int SystemUtcOffsetAt(qint64 utcMSecs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMSecs, Qt::LocalTime).offsetFromUtc();
}

int SettingsUtcOffset(const TimeSettings &ts)
{
    return ts.zoneOffset * kSecondsPerHour + (ts.daylightSaving == 1 ? kSecondsPerHour : 0);
}

QDateTime ReceivedUtc(const Context &ctx)
{
    if (const std::optional<UtcTime> utc =
            ctx.clock ? ctx.receivedTime.utcAt(ctx.clock->monotonic()) : std::nullopt) {
        const auto ms = std::chrono::round<std::chrono::milliseconds>(utc->time_since_epoch());
        return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
    }
    // date() and time(), not isValid(): the fields are what was received
    // whatever zone the value happens to carry.
    const QDateTime &ticked = ctx.timeSettings.newDateTime;
    if (ticked.date().isValid() && ticked.time().isValid())
        return QDateTime(ticked.date(), ticked.time(), Qt::UTC).addSecs(-SettingsUtcOffset(ctx.timeSettings));
    return {};
}

QString UtcOffsetText(int secondsEast)
{
    const int minutes = qAbs(secondsEast) / kSecondsPerMinute;
    return QStringLiteral("UTC%1%2:%3")
        .arg(secondsEast < 0 ? QChar(0x2212) : QChar(u'+'))
        .arg(minutes / 60, 2, 10, QChar(u'0'))
        .arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString ZoneDifferenceText(const TimeSettings &ts, const QDateTime &utc, const UtcOffsetAt &offsetAt)
{
    if (!utc.isValid())
        return {};
    const int settings = SettingsUtcOffset(ts);
    const int system = offsetAt(utc.toMSecsSinceEpoch());
    if (settings == system)
        return {};
    return QStringLiteral("Options %1 Time gives %2, this computer is on %3. The clock will be set to the "
                          "service's time; it will show %4 here, not the %5 in New Date.")
        .arg(QChar(0x2192), UtcOffsetText(settings), UtcOffsetText(system), ShortTime(utc, system),
             ShortTime(utc, settings));
}

ClockSetResult SetSystemClock(Context &ctx)
{
    return SetSystemClock(ctx, SystemUtcOffsetAt);
}

ClockSetResult SetSystemClock(Context &ctx, const UtcOffsetAt &offsetAt)
{
    ClockSetResult result;
    if (!ReceivedUtc(ctx).isValid())
        result.reason = QStringLiteral("No time has been received; press Dial first.");
    else if (!ctx.clockSetter)
        result.reason = QStringLiteral("This system offers the program no way to set the clock.");
    else
        result = AskAndSet(ctx, offsetAt);

    if (!result.ok) {
        if (!result.declined)
            ctx.view->showMessage(kNotSetPrefix + result.reason);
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
