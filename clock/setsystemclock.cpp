#include "setsystemclock.h"

#include "clock.h"
#include "sessionstate.h"
#include "uncertainty.h"

#include <cmath>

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

// The refusal of a received time past kMostReceivedAge, if it is.
std::optional<ClockSetResult> AgeRefusal(const ReceivedTime &received, const Clock &clock)
{
    const std::optional<MonoTime> age = ReceivedAge(received, clock);
    if (!age || *age <= kMostReceivedAge)
        return std::nullopt;
    return ClockSetResult(ClockSetOutcome::Stale,
                          QStringLiteral("The received time is %1 old; it is set only within %2 of its call, "
                                         "as the computer's own timing drifts from it meanwhile. Press Dial "
                                         "to receive the time again.")
                              .arg(AgeText(*age), AgeText(kMostReceivedAge)));
}

// The questions, then the set. The instant is read again after each
// question, as the user may take a while to answer.
ClockSetResult AskAndSet(Context &ctx, const UtcOffsetAt &offsetAt)
{
    const QString zoneFact =
        ZoneDifferenceText(ctx.timeSettings, ReceivedUtc(ctx.session.received, ctx.devices.clock), offsetAt);
    if (!zoneFact.isEmpty() && !ctx.devices.view.ask(Question::ZoneDiffers, zoneFact, kSetTheClock))
        return {ClockSetOutcome::Declined};
    // Each answer may take long, and nothing is turned off for a time that
    // has grown too old meanwhile.
    if (std::optional<ClockSetResult> tooOld = AgeRefusal(ctx.session.received, ctx.devices.clock))
        return *tooOld;

    // The service may take long (an authorisation dialog); the window goes
    // on meanwhile, but nothing may start twice.
    ctx.devices.view.setToolbarEnabled(kSettingClockRow);
    if (ctx.devices.clockSetter.automaticSyncOn()) {
        if (!ctx.devices.view.ask(Question::TurnOffAutomaticSync, kAutomaticSyncFact, kTurnOffAndSet))
            return {ClockSetOutcome::Declined, kAutomaticSyncReason};
        if (std::optional<ClockSetResult> tooOld = AgeRefusal(ctx.session.received, ctx.devices.clock))
            return *tooOld;
        ClockSetResult off = ctx.devices.clockSetter.turnOffAutomaticSync();
        if (!off.ok())
            return off;
        if (std::optional<ClockSetResult> tooOld = AgeRefusal(ctx.session.received, ctx.devices.clock))
            return *tooOld;
    }
    const QDateTime target = ReceivedUtc(ctx.session.received, ctx.devices.clock);
    const UtcTime systemTime = ctx.devices.clock.systemTime();
    ClockSetResult result = ctx.devices.clockSetter.setSystemClock(target);
    result.utc = target;
    result.stepSeconds = std::chrono::duration<double>(ToUtcTime(target) - systemTime).count();
    result.uncertaintyMs =
        ReceivedUncertaintyMs(ctx.session.received, ctx.session.clockDriftPpm, ctx.devices.clock.monotonic());
    return result;
}

// The answer to a change that outlasted the setter's wait: the clock was set
// after all, or the change was refused. Either way Dial and Update are free
// again.
void PendingChangeAnswered(Context &ctx, const ClockSetResult &late, double stepSeconds, double uncertaintyMs,
                           bool calibrated)
{
    ctx.session.clockChangePending = false;
    if (!late.ok()) {
        UpdateToolbar(ctx.devices.view, ctx.session);
        ctx.devices.view.showMessage(kNotSetPrefix + late.reason);
        return;
    }
    if (ctx.session.state == StateReceived) {
        ctx.session.state = StateClockSet;
        ctx.devices.view.setSystemTimeText(QString());
        ctx.devices.view.setReceivedTimeText(QString());
    }
    UpdateToolbar(ctx.devices.view, ctx.session);
    ctx.devices.view.setCallSummaryText(ClockSetSummaryText(stepSeconds, uncertaintyMs, calibrated));
}

// The bound of the time set: aged to the set, or to now when the setter
// gave no instant.
double SetUncertaintyMs(const Context &ctx, const ClockSetResult &result)
{
    return result.uncertaintyMs.value_or(ReceivedUncertaintyMs(ctx.session.received,
                                                               ctx.session.clockDriftPpm,
                                                               ctx.devices.clock.monotonic()));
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

std::optional<MonoTime> ReceivedAge(const ReceivedTime &received, const Clock &clock)
{
    if (!received.markerUtc.isValid() || !received.markerArrival)
        return std::nullopt;
    return clock.monotonic() - *received.markerArrival;
}

QString AgeText(MonoTime age)
{
    using namespace std::chrono;
    const auto seconds = std::max<qint64>(0, duration_cast<std::chrono::seconds>(age).count());
    const auto text = [](qint64 big, const char *bigUnit, qint64 small, const char *smallUnit) {
        if (small == 0)
            return QStringLiteral("%1 %2").arg(big).arg(QLatin1String(bigUnit));
        return QStringLiteral("%1 %2 %3 %4")
            .arg(big)
            .arg(QLatin1String(bigUnit))
            .arg(small)
            .arg(QLatin1String(smallUnit));
    };
    constexpr qint64 kMinute = 60;
    constexpr qint64 kHour = 60 * kMinute;
    constexpr qint64 kDay = 24 * kHour;
    if (seconds < kMinute)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < kHour)
        return text(seconds / kMinute, "min", seconds % kMinute, "s");
    if (seconds < kDay)
        return text(seconds / kHour, "h", seconds % kHour / kMinute, "min");
    return text(seconds / kDay, "d", seconds % kDay / kHour, "h");
}

QDateTime ReceivedUtc(const ReceivedTime &received, const Clock &clock)
{
    const std::optional<UtcTime> utc = received.utcAt(clock.monotonic());
    if (!utc)
        return {};
    const auto ms = std::chrono::round<std::chrono::milliseconds>(utc->time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

QString ClockSetSummaryText(double stepSeconds, double uncertaintyMs, bool calibrated)
{
    // A positive step moved the clock forward: it was slow.
    return QStringLiteral("Clock set; it was %1 s %2, %3; line %4")
        .arg(QString::number(std::abs(stepSeconds), 'f', 3),
             stepSeconds < 0 ? QStringLiteral("fast") : QStringLiteral("slow"),
             UncertaintyText(uncertaintyMs),
             calibrated ? QStringLiteral("calibrated") : QStringLiteral("not calibrated"));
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

QString ZoneNoticeText(const TimeSettings &ts, const QDateTime &utc, const UtcOffsetAt &offsetAt)
{
    if (!utc.isValid())
        return {};
    const int settings = SettingsUtcOffset(ts);
    const int system = offsetAt(utc.toMSecsSinceEpoch());
    if (settings == system)
        return {};
    return QStringLiteral("New Date shows %1, set in Options %2 Time; this computer is on %3.")
        .arg(UtcOffsetText(settings), QChar(0x2192), UtcOffsetText(system));
}

ClockSetResult SetSystemClock(Context &ctx)
{
    return SetSystemClock(ctx, SystemUtcOffsetAt);
}

ClockSetResult SetSystemClock(Context &ctx, const UtcOffsetAt &offsetAt)
{
    ClockSetResult result;
    if (!ReceivedUtc(ctx.session.received, ctx.devices.clock).isValid())
        result.reason = QStringLiteral("No time has been received; press Dial first.");
    else if (!ctx.devices.clockSetter.canSet())
        result.reason = QStringLiteral("This system offers the program no way to set the clock.");
    else if (ctx.session.clockChangePending || ctx.devices.clockSetter.changePending())
        result.reason = QStringLiteral("The system time service has not yet answered the change asked for "
                                       "before; no other change is made until it answers.");
    else if (std::optional<ClockSetResult> tooOld = AgeRefusal(ctx.session.received, ctx.devices.clock))
        result = *tooOld;
    else
        result = AskAndSet(ctx, offsetAt);

    if (result.outcome == ClockSetOutcome::Pending) {
        // The change may still land: nothing else may change the clock, or
        // measure it, until its answer comes, which may be while the message
        // is up.
        ctx.session.clockChangePending = true;
        const double step = result.stepSeconds.value_or(ctx.session.received.offsetSeconds);
        const double bound = SetUncertaintyMs(ctx, result);
        const bool calibrated = ctx.session.received.calibrated;
        ctx.devices.clockSetter.whenPendingChangeAnswers(
            [&ctx, step, bound, calibrated](const ClockSetResult &late) {
                PendingChangeAnswered(ctx, late, step, bound, calibrated);
            });
        UpdateToolbar(ctx.devices.view, ctx.session);
        ctx.devices.view.showMessage(result.reason);
        return result;
    }
    if (!result.ok()) {
        if (result.outcome == ClockSetOutcome::Stale) {
            // Nothing is left to set: the window shows no received time, and
            // Dial is the way on.
            ctx.session.state = StateStart;
            ctx.devices.view.setReceivedTimeText(QString());
            ctx.devices.view.setCallSummaryText(QString());
        }
        if (result.outcome != ClockSetOutcome::Declined)
            ctx.devices.view.showMessage(kNotSetPrefix + result.reason);
        UpdateToolbar(ctx.devices.view, ctx.session);
        return result;
    }

    // The clock tick goes on; from its next run Label2 shows the new system time.
    ctx.session.state = StateClockSet;
    UpdateToolbar(ctx.devices.view, ctx.session);
    ctx.devices.view.setSystemTimeText(QString());
    ctx.devices.view.setReceivedTimeText(QString());
    // The call's own summary spoke of a clock that has now been set.
    ctx.devices.view.setCallSummaryText(
        ClockSetSummaryText(result.stepSeconds.value_or(ctx.session.received.offsetSeconds),
                            SetUncertaintyMs(ctx, result), ctx.session.received.calibrated));
    return result;
}

} // namespace tocksmith
