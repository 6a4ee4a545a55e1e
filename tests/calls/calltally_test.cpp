// The recorded call both front ends make, and its tally over the run's
// sinks, on fake time with a fake clock setter.
#include "calltally.h"

#include "callrecord.h"
#include "contextrig.h"
#include "fakeclocksetter.h"
#include "fedcalls.h"
#include "sessionstate.h"
#include "uncertainty.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

// Takes samples until it has taken `refuseAfter`, then refuses each.
struct CountingSink final : TimeSampleSink {
    CountingSink(int wanted, int refuseAfter)
        : wanted(wanted),
          refuseAfter(refuseAfter)
    {
    }
    QString takeSample(const TimeSample &) override
    {
        if (taken == refuseAfter)
            return QStringLiteral("refused after %1").arg(taken);
        ++taken;
        return {};
    }
    int samplesWanted() const override { return wanted; }

    int wanted;
    int refuseAfter;
    int taken = 0;
};

const SinkKind &Kind(const char *key)
{
    return *SinkKindNamed(QString::fromLatin1(key));
}

// Each sample goes to the sinks in turn; a refusal ends it there, so the
// sinks before the one that refused took one more than those after it.
// What every sink took is the call's count, and the record names the kinds
// that took any.
TEST(CallTally, EachSinkTakesEachSampleInTurnUntilOneRefuses)
{
    const struct {
        const char *name;
        int firstRefusesAfter;
        int secondRefusesAfter;
        int firstTook;
        int secondTook;
        int samples;
        ClockAction fed;
    } cases[] = {
        {"both take all", 100, 100, 3, 3, 3, FedTo({"chrony-sock", "ntp-shm"})},
        {"the second refuses the second sample", 100, 1, 2, 1, 1, FedTo({"chrony-sock", "ntp-shm"})},
        {"the second refuses the first", 100, 0, 1, 0, 0, FedTo({"ntp-shm"})},
        {"the first refuses the first", 0, 100, 0, 0, 0, ClockAction::Left},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CountingSink first(7, c.firstRefusesAfter);
        CountingSink second(5, c.secondRefusesAfter);
        CallTally tally;
        // In another order than the table's: the record keeps the table's.
        tally.add(Kind("ntp-shm"), first);
        tally.add(Kind("chrony-sock"), second);
        EXPECT_EQ(tally.samplesWanted(), 7) << "the call serves the one that wants most";

        bool refused = false;
        for (int n = 0; n < 3 && !refused; ++n)
            refused = !tally.takeSample(TimeSample{}).isEmpty();

        EXPECT_EQ(first.taken, c.firstTook);
        EXPECT_EQ(second.taken, c.secondTook);
        EXPECT_EQ(tally.samples(), c.samples);
        EXPECT_EQ(tally.fed(), c.fed);
        InertDevices inert;
        const Context ctx(inert.devices());
        const CallEntry entry = tally.entry(ctx, QDateTime::currentDateTimeUtc(), ClockAction::Left, {});
        EXPECT_EQ(entry.clock, c.fed);
        EXPECT_EQ(entry.samplesSent, c.samples);
        // A call that set the clock says so, whatever a daemon took.
        EXPECT_EQ(tally.entry(ctx, QDateTime(), ClockAction::Set, {}).clock, ClockAction::Set);
        tally.reset();
        EXPECT_EQ(tally.samples(), 0);
        EXPECT_EQ(tally.fed(), ClockAction::Left);
    }
}

// The console sets the clock before it records the call: the line is the
// received call's, set when the setter set it and left when it refused.
TEST(RecordedCall, ACallThatSetTheClockIsRecordedAsReceivedAndSet)
{
    for (const bool setterAgrees : {true, false}) {
        SCOPED_TRACE(setterAgrees ? "set" : "refused");
        QTemporaryDir dir;
        FakeClockSetter setter;
        if (!setterAgrees)
            setter.answer = {ClockSetOutcome::Refused, QStringLiteral("Not allowed")};
        ContextRig rig(setter);
        rig.view.answer = true; // to the zone question, which this machine's zone may raise
        rig.feedService(NistService(), 2250ms);
        CallTally tally;
        RecordedCall call(rig.ctx, {dir.path(), {}}, tally);

        call.dial({});
        ASSERT_EQ(rig.ctx.session.state, StateReceived);
        EXPECT_EQ(call.setClock().ok(), setterAgrees);
        EXPECT_EQ(call.record(), QStringList());

        const QList<CallEntry> entries = CallRecord(dir.path()).readLast(kHistoryRows).entries;
        ASSERT_EQ(entries.size(), 1);
        EXPECT_TRUE(entries[0].ok);
        EXPECT_EQ(entries[0].clock, setterAgrees ? ClockAction::Set : ClockAction::Left);
        EXPECT_EQ(entries[0].offsetSeconds, 2.25);
        EXPECT_EQ(entries[0].result,
                  rig.ctx.session.received.decodedDateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
}

// The received time ages until Update sets it, at the drift the record of
// calls measured: the time set is bound by the call's bound and that
// drift's share of the wait, while the record keeps the call's own bound.
TEST(RecordedCall, TheTimeSetIsBoundByTheCallAndTheDriftOfItsWait)
{
    QTemporaryDir dir;
    // Two calls a day apart that set the clock: 0.432 s a day, 5 ppm.
    for (int day = 0; day < 2; ++day) {
        CallEntry set;
        set.start = QDateTime(QDate(2026, 12, 13 + day), QTime(17, 4), Qt::UTC);
        set.service = QStringLiteral("NIST");
        set.number = QStringLiteral("13034944774");
        set.ok = true;
        set.result = QStringLiteral("received");
        set.offsetSeconds = day == 0 ? 1.0 : 0.432;
        set.clock = ClockAction::Set;
        ASSERT_EQ(CallRecord(dir.path()).append(set), QString());
    }
    FakeClockSetter setter;
    ContextRig rig(setter);
    rig.view.answer = true; // to the zone question, which this machine's zone may raise
    rig.feedService(NistService(), 2250ms);
    CallTally tally;
    RecordedCall call(rig.ctx, {dir.path(), {}}, tally);

    call.dial({});
    ASSERT_EQ(rig.ctx.session.state, StateReceived);
    ASSERT_TRUE(rig.ctx.session.clockDriftPpm.has_value());
    EXPECT_NEAR(*rig.ctx.session.clockDriftPpm, 5.0, 1e-6);
    const double callBound = rig.ctx.session.received.uncertaintyMs;
    // Uncalibrated: NIST's 45 ms advance against a line of up to 200 ms.
    EXPECT_GT(callBound, 155);
    EXPECT_LT(callBound, 160);
    const MonoTime sinceMarker = rig.time.monotonic() - *rig.ctx.session.received.markerArrival;
    rig.time.advance(3min);

    const ClockSetResult set = call.setClock();

    ASSERT_TRUE(set.ok());
    ASSERT_TRUE(set.uncertaintyMs.has_value());
    const double waitedMs = std::chrono::duration<double, std::milli>(sinceMarker + 3min).count();
    EXPECT_NEAR(*set.uncertaintyMs, callBound + waitedMs * 5e-6, 1e-6);
    EXPECT_TRUE(rig.view.callSummary.contains(UncertaintyText(*set.uncertaintyMs)))
        << rig.view.callSummary.toStdString();
    call.record();
    const QList<CallEntry> entries = CallRecord(dir.path()).readLast(kHistoryRows).entries;
    ASSERT_EQ(entries.size(), 3);
    ASSERT_TRUE(entries[2].uncertaintyMs.has_value());
    EXPECT_NEAR(*entries[2].uncertaintyMs, callBound, 0.005);
}

// A run dials again as its plan allows, waiting between rounds as the
// console does, and records each call; a wait cut short ends it.
TEST(RecordedCalls, RedialAsPlannedAndRecordEachCall)
{
    for (const bool waitCutShort : {false, true}) {
        SCOPED_TRACE(waitCutShort ? "cut short" : "waited out");
        QTemporaryDir dir;
        ContextRig rig;
        rig.modem.dialOutcome = ScriptedModem::Dial::Busy;
        CallTally tally;
        CallPlan plan;
        plan.redials = 2;
        plan.place = {dir.path(), dir.filePath(QStringLiteral("calls.prom"))};
        QList<std::chrono::milliseconds> waits;
        CallHooks hooks;
        hooks.waitToRedial = [&](int, std::chrono::milliseconds delay) {
            waits << delay;
            return !waitCutShort;
        };

        const CallsOutcome outcome = RunRecordedCalls(rig.ctx, tally, plan, hooks);

        EXPECT_EQ(outcome.round.call.failure, CallFailure::Busy);
        EXPECT_EQ(outcome.waitCutShort, waitCutShort);
        EXPECT_FALSE(outcome.clock.has_value());
        const QList<std::chrono::milliseconds> expected = waitCutShort
            ? QList<std::chrono::milliseconds>{30s}
            : QList<std::chrono::milliseconds>{30s, 120s};
        EXPECT_EQ(waits, expected);
        const QList<CallEntry> entries = CallRecord(dir.path()).readLast(kHistoryRows).entries;
        EXPECT_EQ(entries.size(), waitCutShort ? 1 : 3);
        EXPECT_TRUE(QFile::exists(plan.place.metricsFile));
    }
}

} // namespace
