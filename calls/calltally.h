// What one call gave, for its line in calls.log: the tally is the sink the
// session feeds, passes each sample on to the sink behind it, if there is
// one, and counts those taken (what chronyd got from this call).
// The line itself tells the call as the session's result (ReceivedTime) has
// it, as the window and the console's report do: its offset, its samples
// and whether the time it gave was calibrated.
//
//   CallTally tally(&chronySink);            // or CallTally tally; for no sink
//   const QDateTime start = QDateTime::currentDateTimeUtc();
//   const CallOutcome call = RunSyncSession(ctx, {tally});
//   record.append(tally.entry(ctx, start, ClockAction::Left, call.message));
#pragma once

#include "callrecord.h"
#include "context.h"
#include "timesample.h"

namespace tocksmith {

class CallTally final : public TimeSampleSink {
public:
    explicit CallTally(TimeSampleSink *next = nullptr)
        : m_next(next)
    {
    }

    QString takeSample(const TimeSample &sample) override;
    int samplesWanted() const override { return m_next ? m_next->samplesWanted() : 0; }
    int samplesNeeded() const override { return m_next ? m_next->samplesNeeded() : 0; }
    // Forgets the samples of the call before.
    void reset();

    // Samples of this call the sink behind took.
    int samples() const { return m_samples; }

    // The call as recorded: received (the session ended in StateReceived)
    // with its offset and the service's time of its start, or failed with
    // failureMessage; with a sink behind, the samples it took either way.
    CallEntry entry(const Context &ctx, const QDateTime &start, ClockAction clock,
                    const QString &failureMessage) const;

private:
    TimeSampleSink *m_next;
    int m_samples = 0;
};

// One round over the numbers of the chosen service (RunNumberRound) feeding
// `sinks`, recorded in calls.log with the clock left as
// it was; the line written goes to `recorded` too. Returns the warning when
// the call could not be recorded; the session is not affected by it.
QString RunRecordedSyncSession(Context &ctx, const SampleSinks &sinks = {}, CallEntry *recorded = nullptr);

} // namespace tocksmith
