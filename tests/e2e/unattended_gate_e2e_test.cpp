// tocksmith-sync --if-unsynchronised as a process, against a private chronyd
// (-x: it never touches the clock) and the modem simulator: no call while
// chronyd follows another source, a call when it follows none, and a call
// anyway once the last good call is --at-least-every days old. Whether a call
// was made is read from the simulator's log of dialled numbers.
#include "callrecord.h"
#include "chronydprocess.h"
#include "chronysock.h"
#include "chronystatus.h"
#include "fedcalls.h"
#include "syncrun.h"
#include "unattendedrig.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

// chronyd selects a reference clock fed four times a second within seconds.
constexpr auto kFeedInterval = 250ms;
constexpr int kSelectTimeoutMs = 30000;
constexpr unsigned long kQueryIntervalMs = 500;

// Feeds a SOCK reference clock, refid GPS, a sample with no offset four
// times a second from a thread of its own, so that chronyd follows it as it
// would a GPS receiver or NTP servers: another source than this program's.
class GpsFeeder {
public:
    explicit GpsFeeder(const QString &socketPath)
        : m_thread([this, socketPath] {
              ChronySockSink sink(socketPath);
              while (!m_stop) {
                  sink.send({std::chrono::system_clock::now(), 0.0, LeapNone});
                  std::this_thread::sleep_for(kFeedInterval);
              }
          })
    {
    }
    ~GpsFeeder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// Waits until chronyd follows the source with this refid.
bool WaitForReference(ChronydProcess &chronyd, const QString &refid)
{
    const QDeadlineTimer deadline(kSelectTimeoutMs);
    while (!deadline.hasExpired()) {
        const ChronyQuery query = QueryChronyTracking(chronyd.commandSocket());
        if (query.tracking && query.tracking->synchronised() && query.tracking->refid == RefidFromText(refid))
            return true;
        QThread::msleep(kQueryIntervalMs);
    }
    return false;
}

CallEntry GoodCall(int daysAgo)
{
    CallEntry entry;
    entry.start = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    entry.service = "NIST";
    entry.number = "13034944774";
    entry.ok = true;
    entry.result = "2026-12-16 02:11:47";
    entry.offsetSeconds = 0.0;
    entry.samples = 12;
    entry.clock = test::FedTo({"chrony-sock"});
    return entry;
}

class IfUnsynchronised : public Unattended {
protected:
    QStringList arguments(const ChronydProcess &chronyd) const
    {
        return {"--settings-dir", dir.path(),
                "--json",         "--if-unsynchronised",
                "--chronyc-host", chronyd.commandSocket(),
                "--chrony-sock",  chronyd.refclockSocket()};
    }
};

} // namespace

TEST_F(IfUnsynchronised, NoCallWhileChronydFollowsAnotherSourceUntilTheLastGoodCallIsTooOld)
{
    startSim({});
    const QString gps = dir.filePath("gps.sock");
    ChronydProcess chronyd({.extraLines = {"refclock SOCK " + gps + " refid GPS poll 0 delay 0.001"}});
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    GpsFeeder feeder(gps);
    ASSERT_TRUE(WaitForReference(chronyd, "GPS")) << chronyd.errorText().toStdString();

    const SyncRun skipped = RunSync(arguments(chronyd));
    EXPECT_EQ(skipped.exitCode, 0) << skipped.err.toStdString();
    const QString reason = skipped.json()["skipped"].toString();
    EXPECT_TRUE(reason.startsWith("chronyd is synchronised to GPS (stratum 1, root distance "))
        << skipped.out.toStdString();
    EXPECT_TRUE(skipped.err.contains("no call: " + reason.toUtf8())) << skipped.err.toStdString();
    EXPECT_TRUE(DialsIn(sim.logText()).isEmpty()) << sim.logText().toStdString();
    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    EXPECT_EQ(history.entries[0].kind, EntryKind::Skipped);
    EXPECT_EQ(history.entries[0].result, reason);

    // A skipped run writes the metrics too: a machine that needs no call
    // is checked all the same, and nothing failed.
    const QString metrics = dir.filePath("tocksmith.prom");
    const SyncRun measured = RunSync(arguments(chronyd) + QStringList{"--metrics-file", metrics});
    EXPECT_EQ(measured.exitCode, 0) << measured.err.toStdString();
    const QByteArray prom = FileBytes(metrics);
    EXPECT_TRUE(prom.contains("\ntocksmith_last_check_skipped 1\n")) << prom.toStdString();
    EXPECT_TRUE(prom.contains("\ntocksmith_consecutive_failures 0\n")) << prom.toStdString();
    EXPECT_TRUE(prom.contains("\ntocksmith_last_check_timestamp_seconds ")) << prom.toStdString();
    EXPECT_FALSE(prom.contains("tocksmith_last_call_timestamp_seconds")) << "no call was made";

    // The newest good call 2 and 8 days before, with --at-least-every 7,
    // and one dated five years on (a clock that ran ahead): its age is not
    // known, so it counts as no good call.
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const struct {
        const char *name;
        int daysAgo;
        bool calls;
        const char *why;
    } cases[] = {{"recent enough", 2, false, ""},
                 {"too old", 8, true, "but the last good call was 8 days ago (--at-least-every 7)"},
                 {"dated in the future", -1826, true,
                  ", after now, so its age is not known (--at-least-every 7)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = state.filePath(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(CallRecord(folder).append(GoodCall(c.daysAgo)), QString());
        const qsizetype dialledBefore = DialsIn(sim.logText()).size();

        const SyncRun run =
            RunSync(arguments(chronyd) + QStringList{"--at-least-every", "7", "--state-dir", folder});

        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.json().contains("received"), c.calls) << run.out.toStdString();
        EXPECT_EQ(DialsIn(sim.logText()).size() - dialledBefore, c.calls ? 1 : 0)
            << sim.logText().toStdString();
        const CallHistory recorded = History(folder);
        ASSERT_EQ(recorded.entries.size(), 2);
        EXPECT_EQ(recorded.entries[1].kind, c.calls ? EntryKind::Call : EntryKind::Skipped);
        if (c.calls) {
            EXPECT_TRUE(run.err.contains(c.why)) << run.err.toStdString();
            EXPECT_EQ(recorded.entries[1].clock, test::FedTo({"chrony-sock"}));
        }
    }
}

TEST_F(IfUnsynchronised, AChronydFollowingNoSourceGetsTheCall)
{
    startSim({});
    ChronydProcess chronyd; // only this program's reference clock, not selected
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();

    const SyncRun run = RunSync(arguments(chronyd));

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.json().contains("received")) << run.out.toStdString();
    EXPECT_GE(run.json()["samplesSent"].toInt(), 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("calling: chronyd is not synchronised")) << run.err.toStdString();
    EXPECT_EQ(DialsIn(sim.logText()).size(), 1) << sim.logText().toStdString();
    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    EXPECT_EQ(history.entries[0].kind, EntryKind::Call);
    EXPECT_EQ(history.entries[0].clock, test::FedTo({"chrony-sock"}));
}
