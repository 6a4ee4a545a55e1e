// What tocksmith-sync's unattended runs record when a call goes wrong in a
// way the record must not hide: a modem that goes away mid-call, a call that
// fed chronyd and still failed, and a call made while the system clock was
// years wrong. Run as a process against the modem simulator on a
// pseudo-terminal and, for --chrony-sock, a real chronyd (-x).
#include "callrecord.h"
#include "chronydprocess.h"
#include "fedcalls.h"
#include "samplefilter.h"
#include "syncrun.h"
#include "unattendedrig.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>

using namespace tocksmith;
using namespace tocksmith::test;

namespace {

const char kVanished[] =
    "Modem Was Disconnected During The Call, Check Connections.  Please Verify That The Line "
    "Was Hung Up In Order To Avoid Extensive Long Distance Charges";
// From the device's going to the program's exit: no wait of the call's
// (the capture's 15 s for a marker, the hang-up's pauses) and no redial
// (30 s before the first) may come between.
constexpr qint64 kAtOnceMs = 5000;
// The simulator's service five years (with a leap day) behind the system
// clock: as if this machine's clock read 2031 in 2026.
constexpr qint64 kFiveYears = 1826LL * 86400;

struct GoneCase {
    const char *name;
    QStringList simArguments;
    const char *killWhenLogged; // nullptr: the simulator closes the device itself
};

void PrintTo(const GoneCase &c, std::ostream *os)
{
    *os << c.name;
}

class ModemGone : public Unattended, public ::testing::WithParamInterface<GoneCase> {};

} // namespace

// The device goes mid-call, its pseudo-terminal closed by the simulator in
// the capture or the simulator killed while the dial rings: the run ends at
// once with the device's own message, one line in calls.log, and --retry
// dials nothing more.
TEST_P(ModemGone, EndsTheRunAtOnceWithItsMessageAndNoRedial)
{
    const GoneCase &c = GetParam();
    startSim(c.simArguments);
    QProcess process;
    StartSync(process, {"--settings-dir", dir.path(), "--json", "--retry", "3"});
    ASSERT_TRUE(process.waitForStarted());
    // Timed from the kill, or from the simulator's note that it closed the
    // device (its last act); a run that ended within the same poll of 50 ms
    // ended at once.
    QElapsedTimer sinceGone;
    bool gone = false;
    const auto noteGone = [&] {
        if (!gone && (c.killWhenLogged ? !sim.running() : sim.logText().contains("device vanished"))) {
            gone = true;
            sinceGone.start();
        }
    };
    while (!process.waitForFinished(50)) {
        if (c.killWhenLogged && sim.running() && sim.logText().contains(QLatin1String(c.killWhenLogged))) {
            sim.process().kill();
            sim.process().waitForFinished();
        }
        noteGone();
        if (gone && sinceGone.elapsed() > 4 * kAtOnceMs)
            break;
    }
    noteGone();
    ASSERT_TRUE(gone) << "the device never went: " << sim.logText().toStdString();
    const qint64 endedAfterMs = sinceGone.elapsed();
    SyncRun run;
    if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
    } else {
        run = FinishSync(process);
    }

    EXPECT_LE(endedAfterMs, kAtOnceMs) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.json()["error"].toString(), kVanished) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(kVanished)) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("dialling again")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("Unable To Synchronize")) << run.err.toStdString();
    EXPECT_EQ(DialsIn(sim.logText()).size(), 1) << sim.logText().toStdString();
    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    EXPECT_FALSE(history.entries[0].ok);
    EXPECT_EQ(history.entries[0].result, kVanished);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ways, ModemGone, ::testing::Values(
    GoneCase{"closed_mid_capture", {"--fault", "vanish-after=2"}, nullptr},
    GoneCase{"killed_while_the_dial_rings", {"--ring", "20"}, " dial "}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

// The service hangs up before the call has the fifteen samples asked for,
// but after chronyd had enough for a measurement: a good call, recorded as
// fed with the samples chronyd took, and not dialled again.
TEST_F(Unattended, ACallCutShortAfterFeedingChronydIsAGoodCall)
{
    ChronydProcess chronyd;
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    startSim({"--call-length", "16"}, "usno");

    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json", "--chrony-sock",
                                 chronyd.refclockSocket(), "--samples", "15", "--retry", "2"});

    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const int sent = run.json()["samplesSent"].toInt(-1);
    EXPECT_GE(sent, 4) << run.out.toStdString();
    EXPECT_LT(sent, 15) << run.out.toStdString();
    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    const CallEntry &call = history.entries[0];
    EXPECT_TRUE(call.ok);
    EXPECT_EQ(call.samples, KeptSampleCount(sent));
    EXPECT_EQ(call.samplesSent, sent);
    EXPECT_EQ(call.clock, test::FedTo({"chrony-sock"}));

    const SyncRun json = RunSync({"--settings-dir", dir.path(), "--history", "--json"});
    const QJsonObject recorded = json.json()["calls"].toArray().at(0).toObject();
    EXPECT_EQ(recorded["samplesSent"].toInt(-1), sent) << json.out.toStdString();
    EXPECT_EQ(recorded["clock"].toString(), "fed to chrony") << json.out.toStdString();
}

// The system clock reads five years ahead of the service: calls.log keeps
// the system's start as it was, the service's beside it, and the last good
// call is the service's time.
TEST_F(Unattended, ACallWhileTheClockIsYearsAheadRecordsTheServicesStart)
{
    startSim({"--offset", QString::number(-kFiveYears)});

    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json"});

    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_NEAR(run.json()["offset"].toDouble(), -double(kFiveYears), 1.0) << run.out.toStdString();
    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    const CallEntry &call = history.entries[0];
    ASSERT_TRUE(call.serviceStart.has_value()) << FileBytes(dir.filePath("calls.log")).toStdString();
    EXPECT_LE(std::abs(call.start.secsTo(*call.serviceStart) + kFiveYears), 1);
    EXPECT_LE(std::abs(call.start.secsTo(QDateTime::currentDateTimeUtc())), 120);

    const SyncRun json = RunSync({"--settings-dir", dir.path(), "--history", "--json"});
    EXPECT_EQ(json.json()["lastGoodCall"].toString(), call.serviceStart->toString(Qt::ISODate))
        << json.out.toStdString();
}
