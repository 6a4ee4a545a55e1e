// What one call gave, for its line in calls.log: the tally sits in the
// session's sample seam, counts the samples (and whether any was calibrated)
// and passes each on to the sink behind it, if there is one.
//
//   CallTally tally(chronyFeed);             // or CallTally tally; for no sink
//   ctx.sampleSink = &tally;
//   const QDateTime start = QDateTime::currentDateTimeUtc();
//   RunSyncSession(ctx);
//   record.append(tally.entry(ctx, start, ClockAction::Left, failureMessage));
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
    // Forgets the samples of the call before.
    void reset();

    int samples() const { return m_samples; }
    bool calibrated() const { return m_calibrated; }

    // The call as recorded: received (the session ended in StateReceived)
    // with its offset, or failed with failureMessage.
    CallEntry entry(const Context &ctx, const QDateTime &start, ClockAction clock,
                    const QString &failureMessage) const;

private:
    TimeSampleSink *m_next;
    int m_samples = 0;
    bool m_calibrated = false;
};

// The window's Dial: one session, recorded in calls.log with the clock left
// as it was (Update is a command of its own). Returns the warning when the
// call could not be recorded; the session is not affected by it.
QString RunRecordedSyncSession(Context &ctx);

} // namespace tocksmith
