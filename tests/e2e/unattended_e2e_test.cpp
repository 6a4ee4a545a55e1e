// tocksmith-sync's unattended runs as a process, against the modem simulator
// on a pseudo-terminal and, for --chrony-sock, a real chronyd (-x: it never
// touches the clock; the program runs without the right to set it anyway).
//
// chronyd reports a source's offset as local clock minus source: a service
// ahead of the system (the simulator's --offset, positive) shows negative.
// chronyd drops a datagram of the wrong length and a sample older than two
// polls, so a wrong structure, a wrong sign or a stale timestamp fails the
// offset check below.
#include "callrecord.h"
#include "chronydprocess.h"
#include "chronysock.h"
#include "driftestimate.h"
#include "fedcalls.h"
#include "historyexport.h"
#include "simprocess.h"
#include "syncrun.h"
#include "unattendedrig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace tocksmith;
using namespace tocksmith::test;

namespace {

// The test's wait between redials, instead of minutes.
const char kShortRedialDelayMs[] = "200";
// The right to set the clock is dropped for every run (kNoClockRight); the
// read-only cases drop root's right to write anywhere too.
const QStringList kNoClockNorWriteRight{"--bounding-set=-sys_time,-dac_override,-dac_read_search",
                                        "--inh-caps=-sys_time,-dac_override,-dac_read_search"};

struct FeedCase {
    const char *name;
    const char *service; // its key
    const char *serviceName;
    QStringList simArguments;
    double offset; // the service's clock ahead of the system's
    bool calibrated;
};

void PrintTo(const FeedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChronyFeed : public Unattended, public ::testing::WithParamInterface<FeedCase> {};

// chronyd with the documented refclock line (poll 4, the default filter)
// makes a measurement only from four or more samples between two polls, so
// each kind of call must stay on the line for that many, each on time: a
// call that calibrates, one whose echo the modem swallows (NIST never
// calibrates), a USNO call and a TF.583 call (chosen in the preferences). A
// wrong layout or a stale timestamp leaves chronyd with no sample, and a
// wrong sign is off by twice the offset.
TEST_P(ChronyFeed, ChronydShowsTheSimulatorsOffsetWithinTwoMilliseconds)
{
    const FeedCase &c = GetParam();
    const QString refclock = ChronydProcess::DocumentedRefclock();
    ASSERT_FALSE(refclock.isEmpty()) << "no refclock line in docs/unattended.md";
    ChronydProcess chronyd(refclock);
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    startSim(QStringList{"--offset", QString::number(c.offset)} + c.simArguments, c.service);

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
    EXPECT_TRUE(MarkerArrivalsIn(sim.logText()).agree(-source->lastOffset, c.offset, kChronydTolerance))
        << "chronyd " << -source->lastOffset << ", tocksmith-sync measured " << measured << "\n"
        << sim.logText().toStdString();

    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    const CallEntry &call = history.entries[0];
    EXPECT_TRUE(call.ok);
    EXPECT_EQ(call.service, c.serviceName);
    EXPECT_EQ(call.clock, test::FedTo({"chrony-sock"}));
    EXPECT_EQ(call.samplesSent, sent);
    EXPECT_EQ(call.samples, run.json()["samples"].toInt(-1));
    EXPECT_EQ(call.calibrated, c.calibrated);
    ASSERT_TRUE(call.offsetSeconds.has_value());
    EXPECT_DOUBLE_EQ(*call.offsetSeconds, measured);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Calls, ChronyFeed, ::testing::Values(
    FeedCase{"nist_calibrated", "nist", "NIST", {}, 0.4, true},
    FeedCase{"nist_echo_swallowed", "nist", "NIST", {"--no-echo-loop"}, -0.25, false},
    FeedCase{"usno", "usno", "USNO", {}, 0.4, false},
    FeedCase{"tf583_calibrated", "tf583", "TF.583", {}, -0.3, true}),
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
    EXPECT_EQ(history.entries[0].samplesSent, 0);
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
    // Failed calls only: nothing to predict from, whenever asked.
    EXPECT_EQ(table.out, HistoryText(history.entries, QDateTime::currentDateTimeUtc()).toLocal8Bit());
}

// Two numbers for one run, the first busy: the second is dialled at once,
// before any redial wait, and the record names the number that answered.
TEST_F(Unattended, ABusyFirstNumberGoesOnToTheNextAtOnceAndTheRecordNamesTheOneThatAnswered)
{
    startSim({"--busy-number", "5550100"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOCKSMITH_REDIAL_DELAY_MS"), QString::fromLatin1(kShortRedialDelayMs));

    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json", "--retry", "2", "--number",
                                 "5550100", "--number", "5550123"},
                                {.env = env});

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("{\"service\": \"NIST\"")) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("Busy; dialling 5550123 (2 of 2)")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("dialling again")) << run.err.toStdString();
    const QStringList dials = DialsIn(sim.logText());
    ASSERT_EQ(dials.size(), 2) << sim.logText().toStdString();
    EXPECT_TRUE(dials[0].endsWith("5550100")) << dials[0].toStdString();
    EXPECT_TRUE(dials[1].endsWith("5550123")) << dials[1].toStdString();
    EXPECT_EQ(FileBytes(dir.filePath("TOCKSET.TKD")), settingsBytes);

    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    EXPECT_TRUE(history.entries[0].ok);
    EXPECT_EQ(history.entries[0].number, "5550100");
    EXPECT_EQ(history.entries[0].answered, "5550123");
    EXPECT_TRUE(FileBytes(dir.filePath("calls.log")).contains("\"answered\":\"5550123\""));
    const SyncRun csv = RunSync({"--settings-dir", dir.path(), "--history", "--csv"});
    EXPECT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    // The call's bound comes last, after the number that answered.
    EXPECT_TRUE(csv.out.startsWith(
        "start,service,number,ok,result,offset,calibrated,samples,clock,answered,uncertaintyMs\n"))
        << csv.out.toStdString();
    EXPECT_TRUE(QRegularExpression(",5550123,\\d+\\.\\d\\d\n$").match(QString::fromUtf8(csv.out)).hasMatch())
        << csv.out.toStdString();
}

// The samples of a metrics file by name (its HELP and TYPE lines are checked
// by the unit tests).
QMap<QString, double> Metrics(const QString &path)
{
    QMap<QString, double> samples;
    for (const QByteArray &line : FileBytes(path).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (!line.startsWith('#') && words.size() == 2)
            samples[QString::fromLatin1(words[0])] = words[1].toDouble();
    }
    return samples;
}

// After each call, retries included, the metrics file tells the calls as the
// record has them: failures in a row counted across runs, then the good
// call's own figures; and --history gives the same drift and last good call.
TEST_F(Unattended, TheMetricsFileAfterEachCallAgreesWithTheRecord)
{
    // Three days of calls that set the clock, 0.432 s/day slow, before today's.
    const CallRecord record(dir.path());
    const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (int day = 3; day >= 1; --day) {
        CallEntry call;
        call.start = QDateTime::fromSecsSinceEpoch(now.addDays(-day).toSecsSinceEpoch(), Qt::UTC);
        call.service = "NIST";
        call.number = "13034944774";
        call.ok = true;
        call.result = "received";
        call.offsetSeconds = day == 3 ? 1.0 : 0.432;
        call.calibrated = true;
        call.samples = 5;
        call.clock = ClockAction::Set;
        ASSERT_EQ(record.append(call), QString());
    }
    const QString metricsPath = dir.filePath("tocksmith.prom");
    startSim({"--fault", "busy"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Long enough to read the file between the two tries.
    env.insert(QStringLiteral("TOCKSMITH_REDIAL_DELAY_MS"), QStringLiteral("3000"));

    QProcess process;
    StartSync(process, {"--settings-dir", dir.path(), "--retry", "1", "--metrics-file", metricsPath},
              {.env = env});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray err;
    for (int i = 0; i < 600 && !err.contains("dialling again"); ++i) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("dialling again")) << err.toStdString();
    const QMap<QString, double> afterFirstTry = Metrics(metricsPath);
    const SyncRun busy = FinishSync(process);
    EXPECT_EQ(busy.exitCode, 1) << busy.err.toStdString();
    const QMap<QString, double> afterRetry = Metrics(metricsPath);

    const double lastSet = double(now.addDays(-1).toSecsSinceEpoch());
    EXPECT_EQ(afterFirstTry.value("tocksmith_consecutive_failures"), 1);
    EXPECT_EQ(afterRetry.value("tocksmith_consecutive_failures"), 2);
    EXPECT_EQ(afterRetry.value("tocksmith_last_call_success", -1), 0);
    EXPECT_EQ(afterRetry.value("tocksmith_last_success_timestamp_seconds"), lastSet);
    EXPECT_EQ(afterRetry.value("tocksmith_last_offset_seconds"), 0.432);
    EXPECT_EQ(afterRetry.value("tocksmith_drift_seconds_per_day"), 0.432);
    EXPECT_EQ(afterRetry.value("tocksmith_drift_calls"), 3);

    // The line mended: a good call, which leaves the clock.
    sim.stop();
    SimProcess good;
    ASSERT_TRUE(good.start({"--service", "nist"}, dir.filePath("COM1"))) << good.errorText().toStdString();
    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json", "--metrics-file", metricsPath});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QMap<QString, double> afterGood = Metrics(metricsPath);

    const CallHistory history = CallRecord(dir.path()).readLast(kEveryCall);
    ASSERT_EQ(history.entries.size(), 6);
    const CallEntry &call = history.entries.last();
    EXPECT_EQ(afterGood.value("tocksmith_consecutive_failures", -1), 0);
    EXPECT_EQ(afterGood.value("tocksmith_last_call_success"), 1);
    EXPECT_EQ(afterGood.value("tocksmith_last_call_timestamp_seconds"),
              double(call.start.toSecsSinceEpoch()));
    EXPECT_EQ(afterGood.value("tocksmith_last_success_timestamp_seconds"),
              double(call.start.toSecsSinceEpoch()));
    // The figures of the call's line in the record.
    ASSERT_TRUE(call.ok && call.offsetSeconds) << CallEntryLine(call).toStdString();
    EXPECT_EQ(afterGood.value("tocksmith_last_offset_seconds"), *call.offsetSeconds);
    EXPECT_EQ(afterGood.value("tocksmith_last_samples"), call.samples);
    EXPECT_EQ(afterGood.value("tocksmith_last_calibrated"), call.calibrated ? 1 : 0);
    // A call that left the clock does not change the drift.
    EXPECT_EQ(afterGood.value("tocksmith_drift_seconds_per_day"), 0.432);

    const SyncRun table = RunSync({"--settings-dir", dir.path(), "--history"});
    EXPECT_TRUE(table.out.contains("\nDrift: 0.432 s/day slow (5.00 ppm), on 3 calls that set the clock\n"
                                   "Last good call: "
                                   + call.start.toString("yyyy-MM-dd HH:mm:ss").toLatin1() + " UTC\n"))
        << table.out.toStdString();
    const SyncRun json = RunSync({"--settings-dir", dir.path(), "--history", "--json"});
    const QJsonObject root = json.json();
    EXPECT_EQ(root["drift"]["secondsPerDay"].toDouble(), 0.432) << json.out.toStdString();
    EXPECT_EQ(root["lastGoodCall"].toString(), call.start.toString(Qt::ISODate));
    EXPECT_EQ(root["calls"].toArray().size(), 6);
    const SyncRun csv = RunSync({"--settings-dir", dir.path(), "--history", "--csv"});
    EXPECT_EQ(csv.out, HistoryCsv(history.entries));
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

// calls.log goes to --state-dir, else to the first folder of systemd's
// STATE_DIRECTORY (as in the service), else beside the settings as before;
// --history reads from the same place.
TEST_F(Unattended, CallsAreRecordedInTheStateFolderAndHistoryReadsThemThere)
{
    startSim({"--fault", "busy"});
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const QString given = state.filePath("given");
    const QString fromSystemd = state.filePath("systemd");
    const QString second = state.filePath("second");
    for (const QString &folder : {given, fromSystemd, second})
        ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char *name;
        QStringList arguments;
        QString stateDirectory; // the variable; empty: unset
        QString recordedIn;
    } cases[] = {
        {"--state-dir", {"--state-dir", given}, {}, given},
        {"STATE_DIRECTORY", {}, fromSystemd + ":" + second, fromSystemd},
        {"neither", {}, {}, dir.path()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("STATE_DIRECTORY");
        if (!c.stateDirectory.isEmpty())
            env.insert("STATE_DIRECTORY", c.stateDirectory);

        const SyncRun run = RunSync(QStringList{"--settings-dir", dir.path()} + c.arguments, {.env = env});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();

        const CallHistory history = History(c.recordedIn);
        ASSERT_EQ(history.entries.size(), 1);
        EXPECT_EQ(history.entries[0].result, "Busy");
        for (const QString &folder : {given, fromSystemd, second, dir.path()}) {
            const bool recordedHere = QFile::exists(folder + "/calls.log");
            EXPECT_EQ(recordedHere, folder == c.recordedIn) << folder.toStdString();
        }
        const SyncRun table =
            RunSync(QStringList{"--settings-dir", dir.path(), "--history"} + c.arguments, {.env = env});
        EXPECT_EQ(table.exitCode, 0) << table.err.toStdString();
        // Failed calls only: nothing to predict from, whenever asked.
        EXPECT_EQ(table.out, HistoryText(history.entries, QDateTime::currentDateTimeUtc()).toLocal8Bit());
        QFile::remove(c.recordedIn + "/calls.log");
    }
}

} // namespace
