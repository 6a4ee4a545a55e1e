// The sinks a session feeds, on fake time: what a sink gets for the line a
// call uses, several sinks, a sink that refuses failing the call, and the
// recorded call adding its line to calls.log.
#include "callevidence.h"
#include "calltally.h"
#include "contextrig.h"
#include "recordingsink.h"
#include "samplefilter.h"
#include "sessionstate.h"
#include "syncsession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

// A NIST line with this leap digit.
std::function<QByteArray(const QDateTime &)> NistWithLeap(char leap)
{
    // The digit is captured by value because the returned function is called long after this one
    // has returned.
    return [leap](const QDateTime &utc) {
        QByteArray line = ContextRig::NistLine(utc);
        // The leap digit stands at index 27 of the text: five digits, a space, the date (8), a
        // space, the time (8), a space, two daylight digits and a space come before it.
        line[2 + 27] = leap; // after the "\r\n"
        return line;
    };
}

TEST(SampleSink, GetsTheUsedLinesMarkerInstantOffsetAndLeapFlag)
{
    const struct {
        const char *name;
        const TimeService &service;
        MonoTime ahead;
        // The service's lines; none: its own.
        std::function<QByteArray(const QDateTime &)> line;
        int expectedLeap;
    } cases[] = {
        {"nist behind", NistService(), 2250ms, NistWithLeap('0'), 0},
        {"nist ahead, leap second to insert", NistService(), -400ms, NistWithLeap('1'), 1},
        {"nist leap second to delete", NistService(), 0ms, NistWithLeap('2'), 2},
        {"usno has no leap flag", UsnoService(), -3600s + 400ms, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig rig;
        RecordingSink sink;
        rig.chooseService(c.service);
        rig.feedService(c.service, c.ahead, 1000, c.line);

        RunSyncSession(rig.ctx, {sink});

        ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
        // The sink has the second that settled the call's time.
        ASSERT_EQ(sink.samples.size(), 1);
        const TimeSample &sample = sink.samples[0];
        EXPECT_EQ(sample.systemAtMarker, rig.ctx.session.received.systemAtMarker);
        EXPECT_DOUBLE_EQ(sample.offsetSeconds(),
                         double(std::chrono::duration_cast<std::chrono::milliseconds>(c.ahead).count())
                             / 1000.0);
        EXPECT_EQ(sample.leap, c.expectedLeap);
    }
}

// chronyd needs several seconds of a call; one that cannot calibrate stays
// on the line for them too, and its time is filtered from them all.
TEST(SampleSink, ASinkThatWantsSevenSecondsGetsSevenInARowFromAnUncalibratedCall)
{
    for (const TimeService *service : {&NistService(), &UsnoService()}) {
        SCOPED_TRACE(service->name);
        QTemporaryDir dir;
        ContextRig rig;
        RecordingSink sink;
        sink.wanted = 7;
        rig.ctx.settingsDir = dir.path();
        rig.chooseService(*service);
        rig.feedService(*service, 400ms);

        ASSERT_EQ(RunRecordedSyncSession(rig.ctx, {sink}), QString());

        ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
        ASSERT_EQ(sink.samples.size(), 7);
        for (int i = 1; i < sink.samples.size(); ++i)
            EXPECT_EQ(sink.samples[i].serviceUtc - sink.samples[i - 1].serviceUtc, 1s);
        EXPECT_EQ(rig.ctx.session.received.samples, KeptSampleCount(7));
        EXPECT_FALSE(rig.ctx.session.received.calibrated);
        const QList<CallEntry> entries = CallRecord(dir.path()).readLast(kHistoryRows).entries;
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].samples, rig.ctx.session.received.samples);
        EXPECT_EQ(entries[0].service, service->name);
    }
}

TEST(SampleSink, ARefusalFailsTheCallWithItsReasonAndHangsUp)
{
    ContextRig rig;
    RecordingSink sink;
    sink.refusal = QStringLiteral("chronyd went away from /run/x.sock");
    rig.feedService(NistService(), 1s);

    const CallOutcome call = RunSyncSession(rig.ctx, {sink});

    EXPECT_EQ(rig.ctx.session.state, StateFailed);
    EXPECT_EQ(rig.view.messages, QStringList{sink.refusal});
    EXPECT_EQ(call.failure, CallFailure::SinkRefused);
    EXPECT_EQ(call.message, sink.refusal);
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_FALSE(rig.ctx.clockTickTimer.isActive());
}

// Every sink the session was given gets every second, in order, and the
// call stays for the most any of them wants; a sink that refuses ends the
// call there, before the sinks after it.
TEST(SampleSink, EachSinkGetsEverySecondUntilOneRefuses)
{
    {
        ContextRig rig;
        RecordingSink few;
        RecordingSink many;
        few.wanted = 2;
        many.wanted = 4;
        rig.feedService(NistService(), 400ms);

        EXPECT_TRUE(RunSyncSession(rig.ctx, {few, many}).received());

        ASSERT_EQ(few.samples.size(), 4);
        ASSERT_EQ(many.samples.size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(few.samples[i].serviceUtc, many.samples[i].serviceUtc);
    }
    {
        ContextRig rig;
        RecordingSink refusing;
        RecordingSink after;
        refusing.refusal = QStringLiteral("No chrony socket at /run/x.sock");
        rig.feedService(NistService(), 400ms);

        const CallOutcome call = RunSyncSession(rig.ctx, {refusing, after});

        EXPECT_EQ(call.failure, CallFailure::SinkRefused);
        EXPECT_EQ(call.message, refusing.refusal);
        EXPECT_EQ(refusing.samples.size(), 1);
        EXPECT_TRUE(after.samples.isEmpty());
    }
}

TEST(RecordedSession, EachDialAddsOneLineAndTheSinkBehindStillGetsTheSamples)
{
    QTemporaryDir dir;
    ContextRig rig;
    RecordingSink sink;
    rig.ctx.settingsDir = dir.path();
    rig.ctx.timeSettings.phoneNumber = QStringLiteral("13034944774");
    rig.feedService(NistService(), 2250ms);

    EXPECT_EQ(RunRecordedSyncSession(rig.ctx, {sink}), QString());
    const int samples = rig.ctx.session.received.samples;
    // The window's view still hears how the call went.
    EXPECT_TRUE(rig.view.callSummary.startsWith("Clock is ")) << rig.view.callSummary.toStdString();
    rig.modem.dialOutcome = ScriptedModem::Dial::Busy;
    EXPECT_EQ(RunRecordedSyncSession(rig.ctx, {sink}), QString());

    EXPECT_EQ(&rig.ctx.devices.view, &rig.view);
    EXPECT_EQ(sink.samples.size(), 1);
    const CallHistory history = CallRecord(dir.path()).readLast(kHistoryRows);
    ASSERT_EQ(history.entries.size(), 2);
    const CallEntry &good = history.entries[0];
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.service, "NIST");
    EXPECT_EQ(good.number, "13034944774");
    EXPECT_EQ(good.result, rig.ctx.session.received.decodedDateTime.toString("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(good.offsetSeconds, 2.25);
    EXPECT_EQ(good.samples, samples);
    EXPECT_EQ(good.clock, ClockAction::Left);
    const CallEntry &busy = history.entries[1];
    EXPECT_FALSE(busy.ok);
    EXPECT_EQ(busy.result, "Busy");
    EXPECT_EQ(busy.samples, 0);
    EXPECT_FALSE(busy.offsetSeconds.has_value());
}

// The line of a call with a daemon behind its tally: a good call has the
// service's time of its start beside the system's; a failed one still says
// how many samples the daemon took, and uses none of them.
TEST(CallTally, RecordsTheServicesStartAndWhatTheSinkTookWhateverBecameOfTheCall)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed" : "received");
        ContextRig rig;
        RecordingSink sink;
        sink.wanted = fails ? 15 : 0;
        // The service hangs up after a few lines: enough to settle the time
        // and send some, short of the fifteen.
        rig.chooseService(UsnoService());
        rig.feedService(UsnoService(), -400ms, fails ? kLeadSeconds + 2 : 1000);
        CallTally tally;
        tally.add(*SinkKindNamed(u"chrony-sock"), sink);
        const QDateTime start(QDate(2026, 12, 15), QTime(17, 4, 0), Qt::UTC); // the rig's time 0

        const CallOutcome call = RunSyncSession(rig.ctx, {tally});
        const CallEntry entry = tally.entry(rig.ctx, start, ClockAction::Left, call.message);

        EXPECT_EQ(entry.ok, !fails);
        ASSERT_TRUE(entry.samplesSent.has_value());
        EXPECT_EQ(*entry.samplesSent, sink.samples.size());
        EXPECT_GT(*entry.samplesSent, 0);
        if (fails) {
            EXPECT_EQ(entry.samples, 0);
            EXPECT_FALSE(entry.serviceStart.has_value());
        } else {
            ASSERT_TRUE(entry.serviceStart.has_value());
            EXPECT_EQ(start.msecsTo(*entry.serviceStart), -400);
        }
    }
    // Without a daemon there is nothing to count.
    const ContextRig idle;
    EXPECT_FALSE(CallTally().entry(idle.ctx, QDateTime(), ClockAction::Left, {}).samplesSent.has_value());
}

TEST(RecordedSession, ACallThatCannotBeRecordedStillReceivesAndWarnsOnce)
{
    QTemporaryDir dir;
    // calls.log is a folder: it can be neither appended to nor read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(kCallRecordFileName)));
    ContextRig rig;
    rig.ctx.settingsDir = dir.path();
    rig.feedService(NistService(), 1s);

    const QString warning = RunRecordedSyncSession(rig.ctx);

    EXPECT_EQ(rig.ctx.session.state, StateReceived);
    EXPECT_TRUE(rig.view.messages.isEmpty()) << rig.view.messages.join('|').toStdString();
    EXPECT_TRUE(warning.contains(kCallRecordFileName)) << warning.toStdString();
}

} // namespace
