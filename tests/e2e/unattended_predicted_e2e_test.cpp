// tocksmith-sync --if-predicted-error-above as a process against the modem
// simulator: records of daily calls that set a clock running 1 ppm slow, and
// records too short to tell. Whether a call was made is read from the
// simulator's log of dialled numbers and from the record.
#include "callrecord.h"
#include "driftestimate.h"
#include "syncrun.h"
#include "unattendedrig.h"

#include <QDir>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <optional>

using namespace tocksmith;
using namespace tocksmith::test;

namespace {

CallEntry SetCall(const QDateTime &start, double offset)
{
    CallEntry entry;
    entry.start = start;
    entry.serviceStart = start;
    entry.service = "NIST";
    entry.number = "13034944774";
    entry.ok = true;
    entry.result = "2026-12-16 02:11:47";
    entry.offsetSeconds = offset;
    entry.calibrated = true;
    entry.samples = 5;
    entry.clock = ClockAction::Set;
    return entry;
}

// A call a day that set a clock falling 86.4 ms a day behind, give or take
// a millisecond, the newest `hoursAgo` before now: enough calls for the
// stability when `calls` is eight, only for the drift when three.
QList<CallEntry> DailySets(int calls, double hoursAgo)
{
    const double offsets[] = {2.5, 0.0864, 0.0871, 0.0858, 0.0866, 0.0861, 0.0869, 0.0860};
    const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-qint64(hoursAgo * 3600));
    QList<CallEntry> entries;
    for (int i = 0; i < calls; ++i)
        entries << SetCall(newest.addDays(i - calls + 1), offsets[i]);
    return entries;
}

} // namespace

TEST_F(Unattended, IfPredictedErrorAboveCallsOnlyWhenTheClockHasProbablyDriftedPastIt)
{
    startSim({});
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    // 86 ms gathered a day after the last set, 22 ms six hours after.
    const struct {
        const char *name;
        QList<CallEntry> record;
        const char *threshold;
        bool calls;
        const char *why;
    } cases[] = {
        {"well within", DailySets(8, 6), "0.05", false, "no call: the predicted error, 0.02"},
        {"past it", DailySets(8, 24), "0.05", true, "calling: the predicted error, 0.08"},
        {"no record",
         {},
         "0.05",
         true,
         "calling: the predicted error is not known: no call has measured the clock yet"},
        {"too few calls", DailySets(3, 6), "0.05", true, "but its bound is not known"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = state.filePath(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const CallEntry &entry : c.record)
            ASSERT_EQ(CallRecord(folder).append(entry), QString());
        const QString metrics = QDir(folder).filePath("tocksmith.prom");
        const qsizetype dialledBefore = DialsIn(sim.logText()).size();

        const SyncRun run = RunSync({"--settings-dir", dir.path(), "--state-dir", folder, "--json",
                                     "--metrics-file", metrics, "--if-predicted-error-above", c.threshold});

        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.why)) << run.err.toStdString();
        EXPECT_EQ(run.json().contains("received"), c.calls) << run.out.toStdString();
        EXPECT_EQ(DialsIn(sim.logText()).size() - dialledBefore, c.calls ? 1 : 0)
            << sim.logText().toStdString();
        const CallHistory recorded = CallRecord(folder).readLast(kEveryCall);
        ASSERT_EQ(recorded.entries.size(), c.record.size() + 1);
        const CallEntry &newest = recorded.entries.last();
        EXPECT_EQ(newest.kind, c.calls ? EntryKind::Call : EntryKind::Skipped);
        // A call reports what the record predicted of it beside what it found.
        const QJsonObject predicted = run.json()["predictedError"].toObject();
        EXPECT_EQ(predicted.contains("offsetSeconds"), c.calls && !c.record.isEmpty())
            << run.out.toStdString();
        EXPECT_EQ(run.err.contains("tocksmith-sync: the record predicted "), c.calls && c.record.size() == 8)
            << run.err.toStdString();
        if (!c.calls) {
            const QString reason = run.json()["skipped"].toString();
            EXPECT_EQ(newest.result, reason);
            EXPECT_TRUE(reason.endsWith("is within 0.05 s (--if-predicted-error-above 0.05)"))
                << reason.toStdString();
            EXPECT_TRUE(FileBytes(metrics).contains("\ntocksmith_last_check_skipped 1\n"));
        }
    }
}
