#include "calltally.h"

#include "clocktick.h"
#include "driftestimate.h"
#include "linereport.h"
#include "metricsfile.h"
#include "redial.h"
#include "servicechoice.h"
#include "sessionstate.h"
#include "setsystemclock.h"
#include "timeservice.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tocksmith {

void CallTally::add(const SinkKind &kind, TimeSampleSink &sink)
{
    m_sinks.push_back({&kind, &sink});
}

QString CallTally::takeSample(const TimeSample &sample)
{
    for (Fed &fed : m_sinks) {
        // A sample a sink refused was not used, and goes to no sink after it.
        if (QString refusal = fed.sink->takeSample(sample); !refusal.isEmpty())
            return refusal;
        ++fed.taken;
    }
    ++m_samples;
    return {};
}

int CallTally::samplesWanted() const
{
    int most = 0;
    for (const Fed &fed : m_sinks)
        most = std::max(most, fed.sink->samplesWanted());
    return most;
}

int CallTally::samplesNeeded() const
{
    int most = 0;
    for (const Fed &fed : m_sinks)
        most = std::max(most, fed.sink->samplesNeeded());
    return most;
}

void CallTally::reset()
{
    m_samples = 0;
    for (Fed &fed : m_sinks)
        fed.taken = 0;
}

ClockAction CallTally::fed() const
{
    QList<const SinkKind *> kinds;
    for (const Fed &fed : m_sinks) {
        if (fed.taken > 0)
            kinds << fed.kind;
    }
    return ClockAction::FedTo(kinds);
}

namespace {

// The modem's report of the line and the verdict, as calls.log keeps them.
std::optional<CallLine> RecordedLine(const Session &session)
{
    const std::optional<LineReport> report = ReportOfLine(session);
    if (!report)
        return std::nullopt;
    CallLine line;
    if (const std::optional<LineDiagnostics> &modem = report->diagnostics) {
        line.roundTripMs = modem->roundTripDelayMs;
        line.receivedLevelDbm = modem->receivedLevelDbm;
        line.transmitLevelDbm = modem->transmitLevelDbm;
        line.noiseLevelDbm = modem->noiseLevelDbm;
        line.retrains = modem->retrainsRequested;
        line.carrierLosses = modem->carrierLosses;
        line.terminationCause = modem->terminationCause;
        if (modem->terminationCause)
            line.termination = TerminationCauseText(*modem->terminationCause);
    }
    line.echoes = report->echoes;
    line.packetSwitched = report->verdict.packetSwitched;
    line.accuracyMs = report->verdict.accuracyMs;
    line.verdict = report->verdict.reason;
    return line;
}

} // namespace

CallEntry CallTally::entry(const Context &ctx, const QDateTime &start, ClockAction clock,
                           const QString &failureMessage) const
{
    CallEntry entry;
    entry.start = start.toUTC();
    entry.service = QString::fromLatin1(ServiceFor(ctx.timeSettings).name);
    entry.number = ctx.timeSettings.phoneNumber;
    entry.ok = ctx.session.state == StateReceived;
    // A daemon that took samples steers the clock by them, whether or not
    // the call got its time.
    entry.clock = clock.kind == ClockAction::Set ? clock : fed();
    if (entry.ok) {
        const ReceivedTime &received = ctx.session.received;
        entry.result = received.decodedDateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        entry.offsetSeconds = received.offsetSeconds;
        entry.calibrated = received.calibrated;
        entry.samples = received.samples;
        entry.delayMs = received.delayMs;
        entry.uncertaintyMs = received.uncertaintyMs;
        if (std::isfinite(received.offsetSeconds)
            && std::abs(received.offsetSeconds) <= kLargestOffsetSeconds)
            entry.serviceStart = entry.start.addMSecs(std::llround(received.offsetSeconds * 1000));
    } else {
        entry.result = failureMessage;
        if (ctx.session.outcome.failure == CallFailure::Cancelled)
            entry.kind = EntryKind::Cancelled;
    }
    // What the daemons took is on record, whatever became of the call.
    if (feeds())
        entry.samplesSent = m_samples;
    entry.line = RecordedLine(ctx.session);
    return entry;
}

QStringList RecordLine(const RecordPlace &place, const CallEntry &entry)
{
    const CallRecord record(place.dir);
    // Read before the append, so that the metrics tell this run even when
    // the record cannot take it.
    const QList<CallEntry> recorded =
        place.metricsFile.isEmpty() ? QList<CallEntry>() : record.readLast(kEveryCall).entries;
    QStringList warnings;
    if (const QString warning = record.append(entry); !warning.isEmpty())
        warnings << warning;
    if (!place.metricsFile.isEmpty()) {
        const QByteArray metrics = MetricsText(CallsWith(recorded, entry));
        if (const QString warning = WriteMetricsFile(place.metricsFile, metrics); !warning.isEmpty())
            warnings << warning;
    }
    return warnings;
}

RecordedCall::RecordedCall(Context &ctx, RecordPlace place, CallTally &tally)
    : m_ctx(ctx),
      m_place(std::move(place)),
      m_tally(tally)
{
}

const RoundOutcome &RecordedCall::dial(const QStringList &numbers, const NextNumberNote &noteNext,
                                       const SampleSinks &uncounted)
{
    m_tally.reset();
    SampleSinks sinks{m_tally};
    sinks.insert(sinks.end(), uncounted.begin(), uncounted.end());
    const QDateTime start = QDateTime::currentDateTimeUtc();
    m_round = RunNumberRound(m_ctx, numbers, sinks, noteNext);
    // The received time ages on this computer's clock, at the drift its
    // record measured, until Update sets it.
    m_ctx.session.clockDriftPpm = EstimateDrift(CallRecord(m_place.dir).readLast(kEveryCall).entries).ppm();
    m_entry = m_tally.entry(m_ctx, start, ClockAction::Left, m_round.call.message);
    m_entry.answered = m_round.answered;
    return m_round;
}

ClockSetResult RecordedCall::setClock()
{
    const ClockSetResult result = SetSystemClock(m_ctx);
    if (result.ok())
        m_entry.clock = ClockAction::Set;
    return result;
}

CallsOutcome RunRecordedCalls(Context &ctx, CallTally &tally, const CallPlan &plan, const CallHooks &hooks)
{
    CallsOutcome outcome;
    RecordedCall call(ctx, plan.place, tally);
    for (int attempt = 0;; ++attempt) {
        outcome.round = call.dial(plan.numbers, hooks.nextNumber);
        StopClockTick(ctx);
        const bool received = ctx.session.state == StateReceived;
        outcome.clock.reset();
        if (received && plan.setClock)
            outcome.clock = call.setClock();
        outcome.entry = call.entry();
        outcome.samplesSent = tally.samples();
        for (const QString &warning : call.record()) {
            if (hooks.warning)
                hooks.warning(warning);
        }
        if (received || attempt >= plan.redials || !ShouldRedial(outcome.round.call)
            || (hooks.interrupted && hooks.interrupted()))
            return outcome;
        // The session has hung up by now; the line is free while we wait.
        const std::chrono::milliseconds delay =
            hooks.redialDelay ? hooks.redialDelay(attempt) : std::chrono::milliseconds(RedialDelay(attempt));
        if (hooks.waitToRedial && !hooks.waitToRedial(attempt, delay)) {
            outcome.waitCutShort = true;
            return outcome;
        }
    }
}

QStringList RecordSkippedRun(const Context &ctx, const RecordPlace &place, const QDateTime &now,
                             const QString &reason)
{
    CallEntry skipped = CallTally().entry(ctx, now, ClockAction::Left, reason);
    skipped.kind = EntryKind::Skipped;
    return RecordLine(place, skipped);
}

QString RunRecordedSyncSession(Context &ctx, const SampleSinks &sinks, CallEntry *recorded)
{
    CallTally uncounted;
    RecordedCall call(ctx, {ctx.settingsDir, {}}, uncounted);
    call.dial(NumbersToDial(ctx.timeSettings), {}, sinks);
    if (recorded)
        *recorded = call.entry();
    return call.record().join(u'\n');
}

} // namespace tocksmith
