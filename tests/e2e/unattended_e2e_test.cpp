// tocksmith-sync's unattended runs as a process, against the modem simulator
// on a pseudo-terminal and, for --chrony-sock, a real chronyd (-x: it never
// touches the clock; the program runs without the right to set it anyway).
//
// chronyd reports a source's offset as local clock minus source: a service
// ahead of the system (the simulator's --offset, positive) shows negative.
// chronyd drops a datagram of the wrong length and a sample older than two
// polls, so a wrong structure, a wrong sign or a stale timestamp fails the
// offset check below.
#include "builtinsettings.h"
#include "callrecord.h"
#include "chronydprocess.h"
#include "chronysock.h"
#include "simprocess.h"
#include "syncrun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace tocksmith;
using namespace tocksmith::test;

namespace {

// The program's measurement against the simulator's offset. An idle machine
// stays within 2 ms; a loaded one (a parallel build) wakes the capture late
// by up to tens of milliseconds after a marker, which makes the service's
// time look that much behind.
constexpr double kBusyMachineTolerance = 0.05;
// chronyd's figure against the simulator's offset: its median filter over a
// poll's samples drops the seconds read late, as the program's own does.
constexpr double kChronydTolerance = 0.002;
// The test's wait between redials, instead of minutes.
const char kShortRedialDelayMs[] = "200";
// The right to set the clock is dropped for every run (kNoClockRight); the
// read-only cases drop root's right to write anywhere too.
const QStringList kNoClockNorWriteRight{"--bounding-set=-sys_time,-dac_override,-dac_read_search",
                                        "--inh-caps=-sys_time,-dac_override,-dac_read_search"};

// The built-in settings, NIST or USNO.
QByteArray WriteSettings(const QString &dir, bool usno = false)
{
    return WriteSettingsFile(dir + QStringLiteral("/TOCKSET.TKD"),
                             [usno](ModemSettings &, TimeSettings &time) {
                                 time.useUsno = usno ? True : False;
                             });
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The simulator's log lines of the numbers dialled.
QStringList DialsIn(const QString &log)
{
    QStringList dials;
    for (const QString &line : log.split(u'\n')) {
        if (line.contains(" dial ") && !line.contains("dial failed") && !line.contains("dial abandoned"))
            dials << line;
    }
    return dials;
}

CallHistory History(const QString &dir)
{
    return CallRecord(dir).readLast(kHistoryRows);
}

// A NIST (or USNO) simulator as COM1 of a fresh settings folder.
class Unattended : public ::testing::Test {
protected:
    void startSim(QStringList arguments, bool usno = false)
    {
        ASSERT_TRUE(dir.isValid());
        settingsBytes = WriteSettings(dir.path(), usno);
        ASSERT_FALSE(settingsBytes.isEmpty());
        arguments << "--service" << (usno ? "usno" : "nist") << "--log" << dir.filePath("sim.log");
        ASSERT_TRUE(sim.start(arguments, dir.filePath("COM1"))) << sim.errorText().toStdString();
    }

    QTemporaryDir dir;
    QByteArray settingsBytes;
    SimProcess sim;
};

struct FeedCase {
    const char *name;
    bool usno;
    QStringList simArguments;
    double offset; // the service's clock ahead of the system's
    bool calibrated;
};

void PrintTo(const FeedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChronyFeed : public Unattended, public ::testing::WithParamInterface<FeedCase> {};

// chronyd with the README's own refclock line (poll 4, the default filter)
// makes a measurement only from four or more samples between two polls, so
// each kind of call must stay on the line for that many, each on time: a
// call that calibrates, one whose echo the modem swallows (NIST never
// calibrates) and a USNO call. A wrong layout or a stale timestamp leaves
// chronyd with no sample, and a wrong sign is off by twice the offset.
TEST_P(ChronyFeed, ChronydShowsTheSimulatorsOffsetWithinTwoMilliseconds)
{
    const FeedCase &c = GetParam();
    const QString refclock = ChronydProcess::ReadmeRefclock();
    ASSERT_FALSE(refclock.isEmpty()) << "no refclock line in the README";
    ChronydProcess chronyd(refclock);
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    startSim(QStringList{"--offset", QString::number(c.offset)} + c.simArguments, c.usno);

    const SyncRun run =
        RunSync({"--settings-dir", dir.path(), "--json", "--chrony-sock", chronyd.refclockSocket()});

    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const int sent = run.json()["samplesSent"].toInt(-1);
    const double measured = run.json()["offset"].toDouble();
    EXPECT_NEAR(measured, c.offset, kBusyMachineTolerance) << run.out.toStdString();
    EXPECT_EQ(sent, kChronySamplesPerCall) << run.out.toStdString();
    EXPECT_EQ(run.json()["calibrated"].toBool(), c.calibrated) << run.out.toStdString();
    EXPECT_FALSE(run.json().contains("clockSet"));
    // The call's samples may wait for the poll after the one they straddle.
    const auto pollInterval = std::chrono::seconds(1 << chronyd.poll());
    std::optional<ChronydProcess::Source> source;
    for (auto waited = std::chrono::seconds(0); waited <= 2 * pollInterval;
         waited += std::chrono::seconds(1)) {
        source = chronyd.source();
        if (!source || source->hasSample)
            break;
        QThread::sleep(1);
    }
    ASSERT_TRUE(source.has_value()) << chronyd.errorText().toStdString();
    ASSERT_TRUE(source->hasSample) << "chronyd made no measurement of " << sent << " samples";
    EXPECT_NE(source->reach, 0);
    EXPECT_NEAR(source->lastOffset, -c.offset, kChronydTolerance) << "tocksmith-sync measured " << measured;

    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    const CallEntry &call = history.entries[0];
    EXPECT_TRUE(call.ok);
    EXPECT_EQ(call.service, c.usno ? "USNO" : "NIST");
    EXPECT_EQ(call.clock, ClockAction::FedToChrony);
    EXPECT_EQ(call.samples, run.json()["samples"].toInt(-1));
    EXPECT_EQ(call.calibrated, c.calibrated);
    ASSERT_TRUE(call.offsetSeconds.has_value());
    EXPECT_DOUBLE_EQ(*call.offsetSeconds, measured);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Calls, ChronyFeed, ::testing::Values(
    FeedCase{"nist_calibrated", false, {}, 0.4, true},
    FeedCase{"nist_echo_swallowed", false, {"--no-echo-loop"}, -0.25, false},
    FeedCase{"usno", true, {}, 0.4, false}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Unattended, AChronySocketThatCannotTakeSamplesExits3BeforeDialling)
{
    startSim({});
    QFile plain(dir.filePath("plain-file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        const char *name;
        QString path;
    } cases[] = {
        {"not a socket", plain.fileName()},
        {"missing", dir.filePath("no-such.sock")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SyncRun run = RunSync({"--settings-dir", dir.path(), "--chrony-sock", c.path});
        EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.path.toLocal8Bit())) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_TRUE(DialsIn(sim.logText()).isEmpty()) << sim.logText().toStdString();
}

TEST_F(Unattended, ChronydGoneMidCallFailsTheCallWithExit3AndHangsUp)
{
    ChronydProcess chronyd;
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    startSim({});
    QProcess process;
    StartSync(process, {"--settings-dir", dir.path(), "--json", "--chrony-sock", chronyd.refclockSocket()});
    ASSERT_TRUE(process.waitForStarted());
    // chronyd goes once the number is dialled, before the first marker.
    for (int i = 0; i < 300 && DialsIn(sim.logText()).isEmpty(); ++i)
        process.waitForFinished(100);
    ASSERT_FALSE(DialsIn(sim.logText()).isEmpty()) << sim.logText().toStdString();
    chronyd.stop();

    const SyncRun run = FinishSync(process);
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.json()["error"].toString().startsWith("chronyd went away from")) << run.out.toStdString();
    EXPECT_EQ(run.json()["samplesSent"].toInt(-1), 0) << run.out.toStdString();
    EXPECT_TRUE(sim.logText().contains("command ATH")) << sim.logText().toStdString();
    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    EXPECT_FALSE(history.entries[0].ok);
    EXPECT_EQ(history.entries[0].clock, ClockAction::Left);
}

TEST_F(Unattended, RetryRedialsABusyServiceAHangupBetweenEachAndTheOtherNumberIsNotSaved)
{
    constexpr int kRetries = 2;
    startSim({"--fault", "busy"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOCKSMITH_REDIAL_DELAY_MS"), QString::fromLatin1(kShortRedialDelayMs));

    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json", "--retry", QString::number(kRetries),
                                 "--number", "5550123"},
                                {.env = env});

    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray("{\"error\": \"Busy\"}\n"));
    EXPECT_EQ(run.err.count("dialling again"), kRetries) << run.err.toStdString();
    // Every try dials the number given, and the line is hung up before the
    // next (a call's hang-up may take more than one ATH).
    QStringList events;
    for (const QString &line : sim.logText().split(u'\n')) {
        QString event;
        if (DialsIn(line).size() == 1)
            event = line.endsWith("5550123") ? QStringLiteral("dial") : line;
        else if (line.contains("command ATH"))
            event = QStringLiteral("hangup");
        if (!event.isEmpty() && (events.isEmpty() || events.last() != event))
            events << event;
    }
    QStringList expected;
    for (int i = 0; i <= kRetries; ++i)
        expected << "dial"
                 << "hangup";
    EXPECT_EQ(events.join(u','), expected.join(u',')) << sim.logText().toStdString();
    EXPECT_EQ(FileBytes(dir.filePath("TOCKSET.TKD")), settingsBytes);

    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), kRetries + 1);
    for (const CallEntry &call : history.entries) {
        EXPECT_FALSE(call.ok);
        EXPECT_EQ(call.result, "Busy");
        EXPECT_EQ(call.number, "5550123");
    }
    const SyncRun table = RunSync({"--settings-dir", dir.path(), "--history"});
    EXPECT_EQ(table.exitCode, 0) << table.err.toStdString();
    EXPECT_EQ(table.out, HistoryTable(history.entries).toLocal8Bit());
}

TEST_F(Unattended, CtrlCDuringTheWaitBeforeARedialEndsTheRun)
{
    // Well short of the first real wait, 30 s.
    constexpr int kEndsWithinMs = 15000;
    startSim({"--fault", "busy"});
    QProcess process;
    StartSync(process, {"--settings-dir", dir.path(), "--json", "--retry", "3"});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray err;
    for (int i = 0; i < 600 && !err.contains("dialling again"); ++i) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("dialling again")) << err.toStdString();
    ::kill(pid_t(process.processId()), SIGINT);

    ASSERT_TRUE(process.waitForFinished(kEndsWithinMs));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("{\"error\": \"Session Cancelled\"}\n"));
    EXPECT_EQ(DialsIn(sim.logText()).size(), 1) << sim.logText().toStdString();
}

TEST_F(Unattended, ACallThatCannotBeRecordedStillWorksWithOneWarning)
{
    startSim({});
    const struct {
        const char *name;
        bool folderReadOnly; // else calls.log is a folder
    } cases[] = {{"read-only folder", true}, {"calls.log unreadable", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = dir.filePath(QString::fromLatin1(kCallRecordFileName));
        QFile::remove(log);
        QDir(log).removeRecursively();
        if (c.folderReadOnly)
            ASSERT_TRUE(QFile::setPermissions(dir.path(),
                                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::ExeOther));
        else
            ASSERT_TRUE(QDir().mkdir(log));

        const SyncRun run =
            RunSync({"--settings-dir", dir.path(), "--json"}, {.rights = kNoClockNorWriteRight});
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.json().contains("received")) << run.out.toStdString();
        int warnings = 0;
        for (const QByteArray &line : run.err.split('\n'))
            warnings += line.contains(kCallRecordFileName) ? 1 : 0;
        EXPECT_EQ(warnings, 1) << run.err.toStdString();
    }
}

} // namespace
