#include "simulatedcalls.h"

#include <QRandomGenerator>
#include <QSet>

namespace tocksmith::test {

namespace {

// How far the clock was off before the first call set it.
constexpr double kFirstOffset = 1.734;
// The unattended call starts within an hour of midnight (the timer's
// randomised delay); a redial waits 30 seconds.
constexpr int kTimerSpreadSeconds = 3600;
constexpr int kRedialSeconds = 30;
constexpr int kSamples = 5;
// Where the service's local time is, for the received-time text.
constexpr int kServiceZoneSeconds = -7 * 3600;

// Days (from 0) with something other than one good call: a day the line was
// busy at every try (no set that day), a day the first try failed, days the
// user dialled from the window in the afternoon, and one such call failing.
const QSet<int> kBusyDays{9};
const QSet<int> kRedialDays{21};
const QSet<int> kWindowDays{4, 13, 17, 25};
const int kWindowFailureDay = 27;
const QTime kWindowCallTime(14, 30);

CallEntry Call(const QDateTime &start)
{
    CallEntry call;
    call.start = start;
    call.service = QStringLiteral("NIST");
    call.number = QStringLiteral("13034944774");
    return call;
}

} // namespace

QList<CallEntry> SimulatedMonthOfCalls(const SimulatedMonth &month)
{
    QRandomGenerator random(month.seed);
    const auto noise = [&] { return (random.generateDouble() * 2 - 1) * month.noiseSeconds; };
    QDateTime clockRightSince; // the last set, or none yet
    const auto offsetAt = [&](const QDateTime &at) {
        const double gathered = clockRightSince.isValid()
            ? month.driftSecondsPerDay * double(clockRightSince.secsTo(at)) / 86400.0
            : kFirstOffset;
        return gathered + noise();
    };
    const auto good = [&](const QDateTime &at, ClockAction clock) {
        CallEntry call = Call(at);
        call.ok = true;
        call.offsetSeconds = offsetAt(at);
        call.result = at.addSecs(kServiceZoneSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        call.calibrated = true;
        call.samples = kSamples;
        call.clock = clock;
        if (clock == ClockAction::Set)
            clockRightSince = at;
        return call;
    };
    const auto failed = [&](const QDateTime &at, const QString &reason) {
        CallEntry call = Call(at);
        call.result = reason;
        return call;
    };

    QList<CallEntry> calls;
    for (int day = 0; day < month.days; ++day) {
        const QDateTime midnight = month.firstDay.addDays(day);
        const QDateTime timer = midnight.addSecs(random.bounded(kTimerSpreadSeconds));
        if (kBusyDays.contains(day)) {
            calls << failed(timer, QStringLiteral("Busy"))
                  << failed(timer.addSecs(kRedialSeconds), QStringLiteral("No Answer"));
        } else if (kRedialDays.contains(day)) {
            calls << failed(timer, QStringLiteral("No Carrier"))
                  << good(timer.addSecs(kRedialSeconds), ClockAction::Set);
        } else {
            calls << good(timer, ClockAction::Set);
        }
        const QDateTime afternoon =
            QDateTime(midnight.date(), kWindowCallTime, Qt::UTC).addSecs(random.bounded(600));
        if (kWindowDays.contains(day))
            calls << good(afternoon, ClockAction::Left);
        if (day == kWindowFailureDay)
            calls << failed(afternoon, QStringLiteral("No Dial Tone"));
    }
    return calls;
}

} // namespace tocksmith::test
