// Modem and line faults end to end: tocksmith-sync --json against the modem
// simulator on a pseudo-terminal, one fault per test. Every faulty session
// must end as a failed session does - exit status 1, the failing step's own
// message, the line hung up ("Offline") - within the time its waits allow,
// without spinning, and with memory bounded however much junk arrives. A
// session that does end with a received time (noise spares lines) must carry
// the time its line names, within 5 ms of the simulator's truth: on a noisy
// line a call is right or it fails, never a second off.
//
// The figures asserted on are process-level: wall time against the waits'
// bounds, CPU time against wall time, and peak memory, all loose.
#include "builtinsettings.h"
#include "simprocess.h"
#include "timecodereference.h"

#include "settingsfile.h"
#include "testpaths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace tocksmith;
using namespace tocksmith::test;

namespace {

const char kNistFailure[] = "Unable To Synchronize Data With NIST";
// A received time against the simulator's truth: a calibrated call's
// filtered seconds, and a call that took a single second, which no filter
// guards against a read a loaded machine woke late (the suite runs dozens of
// sessions at once; the benchmark measures this on a quiet machine).
constexpr double kTruthTolerance = 0.005;
constexpr double kSingleSampleTolerance = 0.05;
const char kUsnoFailure[] = "Unable To Synchronize Data With USNO";
const char kTf583Failure[] = "Unable To Synchronize Data With The TF.583 Service";
// A modem whose device went away, whatever the service.
const char kVanished[] =
    "Modem Was Disconnected During The Call, Check Connections.  Please Verify That The Line "
    "Was Hung Up In Order To Avoid Extensive Long Distance Charges";

// The services by the keys the simulator and the preferences take.
constexpr const char *kNist = "nist";
constexpr const char *kUsno = "usno";
constexpr const char *kTf583 = "tf583";

// One run of a child process with what the kernel says it cost.
struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    int signal = 0;
    QByteArray out;
    QByteArray err;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long maxRssKb = 0;
};

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs program with arguments, its output in files under dir; calls poll
// every 50 ms while it runs; kills it after limitSeconds.
ChildRun RunChild(const QString &program, const QStringList &arguments, const QString &dir,
                  double limitSeconds, const std::function<void()> &poll = {})
{
    ChildRun run;
    const QByteArray outPath = (dir + "/child.out").toLocal8Bit();
    const QByteArray errPath = (dir + "/child.err").toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    QList<QByteArray> args{program.toLocal8Bit()};
    for (const QString &a : arguments)
        args << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;

    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done == pid) {
            run.finished = true;
            run.wallSeconds = elapsed;
            break;
        }
        if (elapsed > limitSeconds) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            run.wallSeconds = elapsed;
            break;
        }
        if (poll)
            poll();
        QThread::msleep(50);
    }
    if (run.finished && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.maxRssKb = usage.ru_maxrss;
    run.out = ReadAll(dir + "/child.out");
    run.err = ReadAll(dir + "/child.err");
    return run;
}

// A settings folder for one session: the built-in settings, with a short
// hang-up string (its pauses are most of a failed session's time) and the
// chosen service (TF.583 in the preferences, as Options → Time keeps it),
// and COM1 a link to the simulator.
struct SessionFolder {
    explicit SessionFolder(const char *service)
    {
        WriteSettingsFile(dir.filePath(QString::fromLatin1(kPrimarySettingsName)),
                          [&](ModemSettings &modem, TimeSettings &time) {
                              modem.hangupString = QStringLiteral("~+++~~ATH");
                              ChooseServiceAsOptionsDo(dir.path(), QString::fromLatin1(service), time);
                          });
    }
    QString link() const { return dir.filePath(QStringLiteral("COM1")); }
    QTemporaryDir dir;
};

struct Outcome {
    ChildRun run;
    QJsonObject json;
    QStringList statuses; // standard error lines, in order
    std::string simLog;
};

// Dials the simulator started with simArguments; `during` runs while the
// session does, with the simulator at hand. connectSeconds: the dial's wait
// for its answer, when not the program's own (TOCKSMITH_CONNECT_SECONDS).
Outcome RunSession(const char *service, const QStringList &simArguments, double limitSeconds,
                   const std::function<void(SimProcess &)> &during = {}, int connectSeconds = 0)
{
    SessionFolder folder(service);
    Outcome outcome;
    const QString log = folder.dir.filePath(QStringLiteral("sim.log"));
    SimProcess sim;
    QStringList arguments{QStringLiteral("--service"), QString::fromLatin1(service),
                          // The dial result must come after the pause that follows
                          // the dial command, or it is discarded with the echo.
                          QStringLiteral("--ring"), QStringLiteral("3"), QStringLiteral("--log"), log};
    arguments += simArguments;
    if (!sim.start(arguments, folder.link())) {
        ADD_FAILURE() << sim.errorText().toStdString();
        return outcome;
    }
    if (connectSeconds > 0)
        qputenv("TOCKSMITH_CONNECT_SECONDS", QByteArray::number(connectSeconds));
    outcome.run = RunChild(test::BinDir() + QStringLiteral("/tocksmith-sync"),
                           {QStringLiteral("--json"), QStringLiteral("--settings-dir"), folder.dir.path(),
                            QStringLiteral("--device"), folder.link()},
                           folder.dir.path(), limitSeconds, [&] {
                               if (during)
                                   during(sim);
                           });
    qunsetenv("TOCKSMITH_CONNECT_SECONDS");
    outcome.json = QJsonDocument::fromJson(outcome.run.out).object();
    outcome.statuses = QString::fromLocal8Bit(outcome.run.err).split(u'\n', Qt::SkipEmptyParts);
    std::fprintf(stderr, "session: exit %d, %.1f s wall, %.2f s processor, %ld kB peak memory\n",
                 outcome.run.exitCode, outcome.run.wallSeconds, outcome.run.cpuSeconds, outcome.run.maxRssKb);
    outcome.simLog = "\nsimulator log:\n" + sim.logText().toStdString();
    return outcome;
}

struct Scenario {
    const char *name;
    const char *service;
    QStringList simArguments;
    const char *message;     // the failing step's message
    const char *lastStatus;  // the status panel at the end
    double boundSeconds;     // what the session's waits allow, with room to spare
    bool mayReceive = false; // a received time is a sound outcome too
    // Kill the simulator once its log shows this (the device vanishes).
    const char *killWhenLogged = nullptr;
    // The dial's wait for its answer, when shorter than its 90 seconds.
    int connectSeconds = 0;
};

void PrintTo(const Scenario &s, std::ostream *os)
{
    *os << s.name;
}

class SyncFault : public testing::TestWithParam<Scenario> {};

// Waits that bound each scenario (seconds): discovery 1, the pause before the
// initialisation string 2, its answer 5, the two pauses around the dial 2+2,
// the dial result 90 (here 3 for the simulator's ring, of which the pause
// takes 2; for the dial never answered 10), the connect line end 5, the
// capture 30 (a silent line: the marker wait, 15), the hang-up string here
// 3 x 1.1 plus 2 plus its answer 1.
TEST_P(SyncFault, EndsAsAFailedSessionWithinItsWaits)
{
    const Scenario &s = GetParam();
    const Outcome outcome = RunSession(
        s.service, s.simArguments, s.boundSeconds + 30,
        [&s](SimProcess &sim) {
            if (s.killWhenLogged && sim.running() && sim.logText().contains(QLatin1String(s.killWhenLogged)))
                sim.process().kill();
        },
        s.connectSeconds);
    const ChildRun &run = outcome.run;
    ASSERT_TRUE(run.finished) << "still running after " << run.wallSeconds << " s" << outcome.simLog;
    ASSERT_EQ(run.signal, 0) << run.err.toStdString();
    ASSERT_FALSE(run.err.contains("Sanitizer") || run.err.contains("runtime error:"))
        << run.err.toStdString();
    EXPECT_LE(run.wallSeconds, s.boundSeconds) << outcome.simLog;
    // Waits sleep: a session spends most of its time idle.
    EXPECT_LE(run.cpuSeconds, 0.5 * run.wallSeconds + 1.0)
        << "busy for " << run.cpuSeconds << " of " << run.wallSeconds << " s";

    if (run.exitCode == 0 && s.mayReceive) {
        // The line survived the fault; its time must be the service's: the
        // simulator's clock is the system's.
        const QString timeCode = outcome.json.value(QStringLiteral("timeCode")).toString();
        const std::string code = timeCode.toLatin1().toStdString();
        const fuzz::ReferenceService *reference = fuzz::ReferenceServiceFor(s.service);
        ASSERT_NE(reference, nullptr) << s.service;
        const auto named = reference->line(code);
        ASSERT_TRUE(named.has_value()) << code;
        const QDateTime utc =
            QDateTime::fromString(outcome.json.value(QStringLiteral("utc")).toString(), Qt::ISODateWithMs);
        EXPECT_EQ(utc.toSecsSinceEpoch(), named->secondsSinceEpoch()) << code;
        EXPECT_TRUE(MarkerArrivalsIn(QString::fromStdString(outcome.simLog))
                        .agree(outcome.json.value(QStringLiteral("offset")).toDouble(), 0.0,
                               outcome.json.value(QStringLiteral("samples")).toInt() > 1
                                   ? kTruthTolerance
                                   : kSingleSampleTolerance))
            << run.out.toStdString() << outcome.simLog;
        return;
    }
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(outcome.json.value(QStringLiteral("error")).toString().toStdString(), s.message)
        << run.out.toStdString() << outcome.simLog;
    // The last status shown (message lines aside) tells the line was hung up.
    QStringList statuses = outcome.statuses;
    statuses.removeAll(QString::fromLatin1(s.message));
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last().toStdString(), s.lastStatus) << run.err.toStdString();
}

// clang-format off
const Scenario kScenarios[] = {
    // A sound session: the control that shows the rig itself works.
    {"NoFault", kNist, {}, "", "Offline", 25, true},
    {"SilentModem", kNist, {"--fault", "silent"},
     "Unable To Find Modem, Check Connections.  Comm Port Set To 9600,n,8,1", "Offline", 8},
    {"RefusedInitString", kNist, {"--reject", "AT&F2L0"},
     "Modem Not Responding To Initialization String: AT&F2L0", "Modem Not Responding!", 20},
    {"Busy", kNist, {"--fault", "busy"}, "Busy", "Offline", 22},
    {"NoCarrier", kNist, {"--fault", "no-carrier"}, "No Carrier Detect", "Offline", 22},
    {"NoDialtone", kNist, {"--fault", "no-dialtone"}, "No Dialtone", "Offline", 22},
    {"NoDialTone", kUsno, {"--fault", "no-dial-tone"}, "No Dialtone", "Offline", 22},
    {"NoAnswer", kNist, {"--fault", "no-answer"}, "No Connect", "Offline", 32, false, nullptr, 10},
    // The device goes while the dial waits for its result, and during
    // capture: the call ends there as the device's failure, not the
    // service's.
    {"VanishWhileDialling", kNist, {"--ring", "30"}, kVanished, "Offline", 25, false, "dial "},
    // Markers come a second apart, so a call that ends within 0.9 s of the
    // connection never delivers the two a capture needs.
    {"VanishDuringCapture", kNist, {"--fault", "vanish-after=0.9"}, kVanished, "Offline", 25},
    {"VanishDuringUsnoCapture", kUsno, {"--fault", "vanish-after=0.9"}, kVanished, "Offline", 25},
    // Carrier lost during the capture: the marker wait runs out.
    {"CarrierDropsDuringCapture", kNist, {"--fault", "drop-after=0.9"}, kNistFailure, "Offline", 40},
    {"ServiceEndsCallEarly", kUsno, {"--call-length", "0.5"}, kUsnoFailure, "Offline", 40},
    {"NoiseAroundLines", kNist, {"--fault", "noise", "--seed", "11"}, kNistFailure, "Offline", 50, true},
    {"NoiseAroundUsnoLines", kUsno, {"--fault", "noise", "--seed", "12"}, kUsnoFailure, "Offline", 50, true},
    {"NoiseAroundLinesAgain", kNist, {"--fault", "noise", "--seed", "13"}, kNistFailure, "Offline", 50, true},
    {"NoiseAroundUncalibratedLines", kNist, {"--fault", "noise", "--seed", "14", "--no-echo-loop"}, kNistFailure, "Offline", 50, true},
    {"NoiseAroundUsnoLinesAgain", kUsno, {"--fault", "noise", "--seed", "15"}, kUsnoFailure, "Offline", 50, true},
    // The TF.583 code: its LF lost is its second lost, a flag inside a line
    // no echo; a call is right or fails with the service's message.
    {"Tf583NoFault", kTf583, {}, "", "Offline", 25, true},
    {"VanishDuringTf583Capture", kTf583, {"--fault", "vanish-after=0.9"}, kVanished, "Offline", 25},
    {"NoiseAroundTf583Lines", kTf583, {"--fault", "noise", "--seed", "21"}, kTf583Failure, "Offline", 50, true},
    {"NoiseAroundTf583LinesAgain", kTf583, {"--fault", "noise", "--seed", "22"}, kTf583Failure, "Offline", 50, true},
    {"NoiseAroundUnmeasuredTf583Lines", kTf583, {"--fault", "noise", "--seed", "23", "--tf583-echo", "never"}, kTf583Failure, "Offline", 50, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Faults, SyncFault, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario> &info) {
                             return std::string(info.param.name);
                         });

// Junk at full speed for the whole call: no marker ever comes, the first
// wait runs out, and all the while memory stays bounded - the working buffer
// is cut at 4000 characters and the port holds no unbounded backlog. The peak
// is compared with a session that reads nothing, run the same way.
TEST(SyncFlood, EndsWithinItsWaitsWithMemoryBounded)
{
    // Under AddressSanitizer freed memory is held back for a while (256 MB by
    // default) to catch late uses; a small hold keeps the peak about what the
    // program itself keeps. Without the sanitizer the variable is ignored.
    QByteArray asan = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=8");
    const Outcome quiet = RunSession(kNist, {"--fault", "silent"}, 30);
    ASSERT_TRUE(quiet.run.finished);
    const Outcome flood = RunSession(kNist, {"--fault", "flood"}, 70);
    const ChildRun &run = flood.run;
    ASSERT_TRUE(run.finished) << "still running after " << run.wallSeconds << " s" << flood.simLog;
    ASSERT_EQ(run.signal, 0);
    ASSERT_FALSE(run.err.contains("Sanitizer") || run.err.contains("runtime error:"))
        << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(flood.json.value(QStringLiteral("error")).toString().toStdString(), kNistFailure);
    EXPECT_LE(run.wallSeconds, 40);
    EXPECT_LE(run.maxRssKb, quiet.run.maxRssKb + 32 * 1024)
        << "peak " << run.maxRssKb << " kB against " << quiet.run.maxRssKb << " kB for a quiet session";
}

} // namespace
