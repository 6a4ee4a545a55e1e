#include "calltally.h"

#include "numberround.h"
#include "servicechoice.h"
#include "sessionstate.h"
#include "syncsession.h"
#include "timeservice.h"

#include <cmath>

namespace tocksmith {

QString CallTally::takeSample(const TimeSample &sample)
{
    if (m_next) {
        // A sample the sink refused was not used.
        if (QString refusal = m_next->takeSample(sample); !refusal.isEmpty())
            return refusal;
    }
    ++m_samples;
    return {};
}

void CallTally::reset()
{
    m_samples = 0;
}

CallEntry CallTally::entry(const Context &ctx, const QDateTime &start, ClockAction clock,
                           const QString &failureMessage) const
{
    CallEntry entry;
    entry.start = start.toUTC();
    entry.service = QString::fromLatin1(ServiceFor(ctx.timeSettings).name);
    entry.number = ctx.timeSettings.phoneNumber;
    entry.ok = ctx.session.state == StateReceived;
    entry.clock = clock;
    if (entry.ok) {
        const ReceivedTime &received = ctx.session.received;
        entry.result = received.decodedDateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        entry.offsetSeconds = received.offsetSeconds;
        entry.calibrated = received.calibrated;
        entry.samples = received.samples;
        entry.delayMs = received.delayMs;
        if (std::isfinite(received.offsetSeconds)
            && std::abs(received.offsetSeconds) <= kLargestOffsetSeconds)
            entry.serviceStart = entry.start.addMSecs(std::llround(received.offsetSeconds * 1000));
    } else {
        entry.result = failureMessage;
        if (ctx.session.outcome.failure == CallFailure::Cancelled)
            entry.kind = EntryKind::Cancelled;
    }
    // What the daemon took is on record, whatever became of the call.
    if (m_next)
        entry.samplesSent = m_samples;
    return entry;
}

QString RunRecordedSyncSession(Context &ctx, const SampleSinks &sinks, CallEntry *recorded)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const RoundOutcome round = RunNumberRound(ctx, NumbersToDial(ctx.timeSettings), sinks);
    CallEntry entry = CallTally().entry(ctx, start, ClockAction::Left, round.call.message);
    entry.answered = round.answered;
    if (recorded)
        *recorded = entry;
    return CallRecord(ctx.settingsDir).append(entry);
}

} // namespace tocksmith
