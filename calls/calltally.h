// One call as both front ends make it, recorded (RecordedCall): a round
// over the service's numbers (numberround.h) feeding the run's sinks
// through its tally, the clock set from it when asked, and its line in
// calls.log, with the metrics file written after the line when one is
// named. The line is made when the round ends, from the session's result
// (ReceivedTime) as the window and the console's report tell it: its
// offset, its samples, whether the time was calibrated. Setting the clock
// afterwards only turns it to "set". The window records a call when it ends
// and once more when Update sets the clock (the later line stands for the
// call); the console records it once, after setting the clock.
// RunRecordedCalls is the console's whole run: a call, dialled again as the
// failure and the plan allow, each recorded.
//
// The tally is the sink the session feeds: it passes each sample on to each
// sink of the run in turn, as SampleSinks does (the first that refuses it
// fails the call, and those after it never see that sample), and counts
// what each took.
//
//   CallTally tally;
//   tally.add(*SinkKindNamed(u"chrony-sock"), chronySink);  // none: a call that feeds nobody
//   RecordedCall call(ctx, {stateDir, metricsFile}, tally);
//   call.dial(NumbersToDial(ctx.timeSettings));
//   if (ctx.session.state == StateReceived && wanted)
//       call.setClock();
//   tell(call.record());                                   // what could not be written
#pragma once

#include "callrecord.h"
#include "clocksetter.h"
#include "context.h"
#include "numberround.h"
#include "sinktable.h"
#include "timesample.h"

#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tocksmith {

class CallTally final : public TimeSampleSink {
public:
    // Feeds `sink`, of `kind`, after the sinks added before; it is not the
    // tally's, and must outlive it.
    void add(const SinkKind &kind, TimeSampleSink &sink);

    QString takeSample(const TimeSample &sample) override;
    // The most any sink wants, and needs: the call serves them all.
    int samplesWanted() const override;
    int samplesNeeded() const override;
    // Forgets the samples of the call before.
    void reset();

    // It feeds any sink at all.
    bool feeds() const { return !m_sinks.empty(); }
    // Samples of this call that every sink took. All take the same samples
    // in the same order, so this is what each took, but for the one sample
    // a later sink refused, which those before it took.
    int samples() const { return m_samples; }
    // The kinds that took at least one sample of this call, as the record
    // names them; left when none did.
    ClockAction fed() const;

    // The call as recorded: received (the session ended in StateReceived)
    // with its offset and the service's time of its start, or failed with
    // failureMessage; with sinks, the samples they took either way.
    // `clock` is Set when the clock was set from the call, else Left: a call
    // whose samples a sink took then reads as fed to it.
    CallEntry entry(const Context &ctx, const QDateTime &start, ClockAction clock,
                    const QString &failureMessage) const;

private:
    struct Fed {
        const SinkKind *kind;
        TimeSampleSink *sink;
        int taken = 0;
    };
    std::vector<Fed> m_sinks;
    int m_samples = 0;
};

// Where calls are recorded.
struct RecordPlace {
    QString dir;         // calls.log's folder
    QString metricsFile; // empty: none
};

// Appends the line to calls.log and, with a metrics file, writes the
// metrics with it last (even when the record could not take it). Returns
// what could not be written, a text each; the call stands.
QStringList RecordLine(const RecordPlace &place, const CallEntry &entry);

class RecordedCall {
public:
    // The tally holds the sinks the call feeds; it must outlive the call.
    RecordedCall(Context &ctx, RecordPlace place, CallTally &tally);

    // One round over `numbers` (the settings' number when empty), feeding
    // the tally's sinks and `uncounted` after them. The call's line is made
    // when it ends.
    const RoundOutcome &dial(const QStringList &numbers, const NextNumberNote &noteNext = {},
                             const SampleSinks &uncounted = {});
    // Sets the clock from the received time (SetSystemClock: it asks and
    // tells on the view); the line reads "set" once the clock was set.
    ClockSetResult setClock();

    const RoundOutcome &round() const { return m_round; }
    const CallEntry &entry() const { return m_entry; }
    QStringList record() const { return RecordLine(m_place, m_entry); }

private:
    Context &m_ctx;
    RecordPlace m_place;
    CallTally &m_tally;
    RoundOutcome m_round;
    CallEntry m_entry;
};

// The console's run of calls.
struct CallPlan {
    QStringList numbers;   // a round over these; empty: the settings' number
    bool setClock = false; // set the clock from a received time
    int redials = 0;       // at most this many rounds more, after failures a later call may mend
    RecordPlace place;
};

// What a run is told of while it goes on, and how it waits; each may be empty.
struct CallHooks {
    NextNumberNote nextNumber;                    // a round goes on to its next number
    std::function<void(const QString &)> warning; // the record or the metrics not written
    std::function<bool()> interrupted;            // the user asked to stop: no redial
    // Waits before redial `attempt` + 1 (from 0) for `delay`, the line hung
    // up; false when the wait was cut short. Empty: no wait.
    std::function<bool(int attempt, std::chrono::milliseconds delay)> waitToRedial;
    // The wait before redial attempt + 1; empty: RedialDelay.
    std::function<std::chrono::milliseconds(int attempt)> redialDelay;
};

struct CallsOutcome {
    RoundOutcome round;                  // the last call's round
    CallEntry entry;                     // its line
    std::optional<ClockSetResult> clock; // when the clock was to be set from it
    bool waitCutShort = false;           // a wait to redial was cut short (round: the call before it)
    int samplesSent = 0;                 // of the last call, what every sink took
};

// Calls as the plan says, until one receives the time, or fails in a way no
// redial mends, or the redials are spent; each is recorded.
CallsOutcome RunRecordedCalls(Context &ctx, CallTally &tally, const CallPlan &plan, const CallHooks &hooks);

// A run that found no call was needed, recorded as skipped with its reason.
QStringList RecordSkippedRun(const Context &ctx, const RecordPlace &place, const QDateTime &now,
                             const QString &reason);

// One round over the numbers of the chosen service feeding `sinks`, recorded
// in the settings folder's calls.log with the clock left as it was; the line
// written goes to `recorded` too. Returns the warning when the call could
// not be recorded; the session is not affected by it.
QString RunRecordedSyncSession(Context &ctx, const SampleSinks &sinks = {}, CallEntry *recorded = nullptr);

} // namespace tocksmith
