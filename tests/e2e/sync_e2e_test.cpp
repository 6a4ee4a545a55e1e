// tocksmith-sync as a process, against the modem simulator on a
// pseudo-terminal that the settings folder links as COM1. The program runs
// without the right to set the clock.
#include "builtinsettings.h"
#include "callevidence.h"
#include "samplefilter.h"
#include "simprocess.h"
#include "syncrun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tocksmith;
using namespace tocksmith::test;

namespace {

// A usage error, --help and --version answer at once: no session starts.
constexpr int kUsageTimeoutMs = 10000;

// The built-in settings in the chosen service and zone.
QByteArray WriteSettings(const QString &dir, bool usno, qint16 zone, qint16 daylight)
{
    return WriteSettingsFile(dir + QStringLiteral("/TOCKSET.TKD"), [&](ModemSettings &, TimeSettings &time) {
        time.useUsno = usno ? True : False;
        time.zoneOffset = zone;
        time.daylightSaving = daylight;
    });
}

struct GoodCase {
    const char *name;
    bool usno;
    qint16 zone;
    qint16 daylight;
    const char *offset; // the service's clock ahead of the system's
};

void PrintTo(const GoodCase &c, std::ostream *os)
{
    *os << c.name;
}

class SyncAgainstSimulator : public ::testing::TestWithParam<GoodCase> {};

TEST_P(SyncAgainstSimulator, ReportsTheReceivedTimeAndTheOffset)
{
    const GoodCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_FALSE(WriteSettings(dir.path(), c.usno, c.zone, c.daylight).isEmpty());
    SimProcess sim;
    ASSERT_TRUE(
        sim.start({"--service", c.usno ? "usno" : "nist", "--offset", c.offset}, dir.filePath("COM1")))
        << sim.errorText().toStdString();

    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json"});
    const QDateTime systemNow = QDateTime::currentDateTimeUtc();

    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject json = run.json();
    EXPECT_EQ(json["service"].toString(), c.usno ? "USNO" : "NIST");
    const QDateTime utc = QDateTime::fromString(json["utc"].toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(utc.isValid()) << run.out.toStdString();
    // The line's own second, to the microsecond.
    EXPECT_TRUE(json["utc"].toString().endsWith(".000000Z")) << run.out.toStdString();
    // The service's clock, a session's length ago.
    const double offset = QString::fromLatin1(c.offset).toDouble();
    const qint64 age = utc.msecsTo(systemNow.addMSecs(qint64(offset * 1000)));
    EXPECT_GT(age, 0);
    EXPECT_LT(age, 60000);
    // Generous: the machine running the tests may be busy.
    EXPECT_NEAR(json["offset"].toDouble(), offset, 0.25) << run.out.toStdString();
    // Calibration is on by default: NIST calibrates the simulated line and
    // the time comes from its calibrated seconds; USNO has no such scheme.
    EXPECT_EQ(json["calibrated"].toBool(), !c.usno) << run.out.toStdString();
    EXPECT_EQ(json["marker"].toString(), c.usno ? "*" : "#");
    // An uncalibrated call reports the confirmed seconds that settled its time.
    EXPECT_GE(json["samples"].toInt(), c.usno ? KeptSampleCount(kLeadSeconds - 1) : 3);
    if (!c.usno) {
        EXPECT_EQ(json["samples"].toInt(), 3);
    }
    EXPECT_EQ(json.contains("advanceMs"), !c.usno);
    EXPECT_EQ(json.contains("leap"), !c.usno);
    // The offset's 95 % bound: a few milliseconds calibrated; for USNO,
    // which assumes no line delay, the slowest line's 200 ms and more.
    const double bound = json["uncertaintyMs"].toDouble(-1);
    EXPECT_GE(bound, c.usno ? 200 : 1.5) << run.out.toStdString();
    EXPECT_LE(bound, c.usno ? 210 : 5) << run.out.toStdString();

    const int extra = c.zone * 3600 + (c.daylight == 1 ? 3600 : 0);
    const QDateTime received = QDateTime::fromString(json["received"].toString(), Qt::ISODate);
    EXPECT_EQ(QDateTime(received.date(), received.time(), Qt::UTC), utc.addSecs(extra))
        << run.out.toStdString();
    const QString timeCode = json["timeCode"].toString();
    EXPECT_EQ(timeCode.left(5).toLongLong(), utc.date().toJulianDay() - 2400001);
    EXPECT_TRUE(timeCode.contains(c.usno ? utc.toString("HHmmss") : utc.toString("HH:mm:ss")))
        << timeCode.toStdString();

    EXPECT_TRUE(run.err.contains("Synchronizing")) << run.err.toStdString();
    EXPECT_TRUE(run.err.trimmed().endsWith("Offline")) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Services, SyncAgainstSimulator,
                         ::testing::Values(GoodCase{"nist", false, -5, 0, "2.25"},
                                           GoodCase{"usno", true, 11, 1, "-3599.6"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The European TF.583 code for one run (--service; the settings say NIST,
// so its number is dialled instead of theirs): its LF is the on-time byte
// and its flag goes back as the echo. On a clean line the service measures
// the delay and the instant is right within 2 ms; a service that never
// measures gives an uncalibrated call, late by nothing here, since the
// simulated line takes the 50 ms the service assumes.
constexpr double kCalibratedTolerance = 0.002;
constexpr double kUncalibratedTolerance = 0.05;

struct Tf583RunCase {
    const char *name;
    QStringList simArguments;
    bool calibrated;
    double tolerance;
};

void PrintTo(const Tf583RunCase &c, std::ostream *os)
{
    *os << c.name;
}

class Tf583Run : public ::testing::TestWithParam<Tf583RunCase> {};

// Each case a test of its own, so that a run overlaps their calls.
TEST_P(Tf583Run, ATf583CallForOneRun)
{
    const Tf583RunCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_FALSE(WriteSettings(dir.path(), false, 1, 0).isEmpty());
    SimProcess sim;
    constexpr double kOffset = -1.25;
    ASSERT_TRUE(sim.start(QStringList{"--service", "tf583", "--offset", QString::number(kOffset), "--log",
                                      dir.filePath("sim.log")}
                              + c.simArguments,
                          dir.filePath("COM1")))
        << sim.errorText().toStdString();

    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json", "--service", "tf583"});

    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject json = run.json();
    EXPECT_EQ(json["service"].toString(), "TF.583");
    EXPECT_EQ(json["calibrated"].toBool(), c.calibrated) << run.out.toStdString();
    EXPECT_EQ(json["marker"].toString(), c.calibrated ? "#" : "*");
    EXPECT_GE(json["samples"].toInt(), c.calibrated ? 3 : KeptSampleCount(kLeadSeconds - 1));
    if (c.calibrated) {
        EXPECT_EQ(json["samples"].toInt(), 3);
    }
    EXPECT_TRUE(MarkerArrivalsIn(sim.logText()).agree(json["offset"].toDouble(), kOffset, c.tolerance))
        << run.out.toStdString() << sim.logText().toStdString();
    ASSERT_TRUE(json.contains("delayMs")) << run.out.toStdString();
    if (!c.calibrated) {
        EXPECT_EQ(json["delayMs"].toInt(), 50);
    }
    EXPECT_FALSE(json.contains("advanceMs"));
    EXPECT_EQ(json["leap"].toInt(-1), 0);
    EXPECT_EQ(json["dut1"].toDouble(), 0.1);
    const QDateTime utc = QDateTime::fromString(json["utc"].toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(json["utc"].toString().endsWith(".000000Z")) << run.out.toStdString();
    const QString timeCode = json["timeCode"].toString();
    EXPECT_EQ(timeCode.size(), 77);
    EXPECT_EQ(timeCode.mid(37, 12), utc.toString("yyyyMMddHHmm")) << timeCode.toStdString();
    // The settings' zone (+1 here), as New Date shows it.
    const QDateTime received = QDateTime::fromString(json["received"].toString(), Qt::ISODate);
    EXPECT_EQ(QDateTime(received.date(), received.time(), Qt::UTC), utc.addSecs(3600));
    EXPECT_TRUE(sim.logText().contains("dial T+49 531 512038")) << sim.logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, Tf583Run,
                         ::testing::Values(Tf583RunCase{"delay_measured", {}, true, kCalibratedTolerance},
                                           Tf583RunCase{"never_measured",
                                                        {"--tf583-echo", "never"},
                                                        false,
                                                        kUncalibratedTolerance}),
                         [](const auto &info) { return std::string(info.param.name); });

// The simulator's service inserts a leap second at the end of 2016, its
// clock put there by --offset so that the leap falls inside the call: a NIST
// or TF.583 call reads lines from about 8 s after the simulator starts and
// calibrates for several seconds more, a USNO call reads two lines. 23:59:60 is a line
// like any other, and the call goes on across it. The service's clock then
// runs a second behind the system's, which has no leap second of its own
// here, so the offset is right for one side of the leap or the other, never
// in between.
constexpr double kTruthTolerance = 0.005;

double OffsetPuttingTheEndOf2016In(double seconds)
{
    using namespace std::chrono;
    return SimOffsetTo(sys_days(2017y / 1 / 1) - std::chrono::round<milliseconds>(duration<double>(seconds)));
}

struct LeapCase {
    const char *name;
    const char *service;
    double leapAfterSeconds; // after the simulator starts
    bool calibrated;
};

void PrintTo(const LeapCase &c, std::ostream *os)
{
    *os << c.name;
}

class LeapSecondRun : public ::testing::TestWithParam<LeapCase> {};

TEST_P(LeapSecondRun, ACallAcrossALeapSecondSucceeds)
{
    const LeapCase &c = GetParam();
    QTemporaryDir dir;
    bool chosen = false;
    ASSERT_FALSE(WriteSettingsFile(dir.filePath("TOCKSET.TKD"), [&](ModemSettings &, TimeSettings &time) {
                     time.zoneOffset = 0;
                     time.daylightSaving = 0;
                     chosen = ChooseServiceAsOptionsDo(dir.path(), QString::fromLatin1(c.service), time);
                 }).isEmpty());
    ASSERT_TRUE(chosen);
    SimProcess sim;
    const double simOffset = OffsetPuttingTheEndOf2016In(c.leapAfterSeconds);
    ASSERT_TRUE(sim.start({"--service", c.service, "--leap-second", "--offset",
                           QString::number(simOffset, 'f', 3), "--log", dir.filePath("sim.log")},
                          dir.filePath("COM1")))
        << sim.errorText().toStdString();

    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json"});

    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const double offset = run.json()["offset"].toDouble();
    const MarkerArrivals arrivals = MarkerArrivalsIn(sim.logText());
    EXPECT_TRUE(arrivals.agree(offset, simOffset, kTruthTolerance)
                || arrivals.agree(offset, simOffset - 1, kTruthTolerance))
        << "simulator " << simOffset << ": " << run.out.toStdString() << sim.logText().toStdString();
    EXPECT_EQ(run.json()["calibrated"].toBool(), c.calibrated) << run.out.toStdString();
    EXPECT_TRUE(sim.logText().contains(" 23:59:60 ")) << "the leap second was sent during the call";
}

// TF.583 announces the second as "+12" through December and names it
// 00:59:60 MEZ; its call calibrates as NIST's does.
INSTANTIATE_TEST_SUITE_P(Services, LeapSecondRun,
                         ::testing::Values(LeapCase{"NIST", "nist", 13, true},
                                           LeapCase{"USNO", "usno", 9, false},
                                           LeapCase{"TF583", "tf583", 12, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SyncProcess, FailedSessionPrintsTheMessageAsJsonAndExits1)
{
    QTemporaryDir dir;
    ASSERT_FALSE(WriteSettings(dir.path(), false, -5, 0).isEmpty());
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--fault", "busy"}, dir.filePath("COM1"))) << sim.errorText().toStdString();

    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json"});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QByteArray("{\"error\": \"Busy\"}\n"));
    EXPECT_TRUE(run.err.contains("Busy\n"));
}

// The session dials with the built-in values; the user must learn why, and
// the file stays as it was for the window program to keep aside.
TEST(SyncProcess, UnreadableSettingsAreToldAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TOCKSET.TKD");
    const QByteArray junk("True\r\nTrue\r\nnot a number\r\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
    }
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--fault", "busy"}, dir.filePath("COM1"))) << sim.errorText().toStdString();

    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json"});

    const QString warning = "The settings file " + QDir::toNativeSeparators(path)
        + " cannot be read; using the built-in settings";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(warning.toLocal8Bit() + '\n')) << run.err.toStdString();
    EXPECT_EQ(run.json()["settingsWarning"].toString(), warning) << run.out.toStdString();
    EXPECT_EQ(run.json()["error"].toString(), "Busy");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), junk);
    EXPECT_EQ(QDir(dir.path()).entryList({"TOCKSET.*"}, QDir::Files), QStringList{"TOCKSET.TKD"});
}

TEST(SyncProcess, TerminationHangsUpTheLine)
{
    QTemporaryDir dir;
    ASSERT_FALSE(WriteSettings(dir.path(), false, 0, 0).isEmpty());
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--ring", "60", "--log", dir.filePath("sim.log")}, dir.filePath("COM1")))
        << sim.errorText().toStdString();
    QProcess process;
    StartSync(process, {"--settings-dir", dir.path(), "--json"});
    ASSERT_TRUE(process.waitForStarted());
    // Wait until the number is dialled, then ask the program to stop.
    for (int i = 0; i < 300 && !sim.logText().contains("ATDT"); ++i)
        process.waitForFinished(100);
    ASSERT_TRUE(sim.logText().contains("ATDT"));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));

    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("{\"error\": \"Session Cancelled\"}\n"));
    EXPECT_TRUE(sim.logText().contains("command ATH")) << sim.logText().toStdString();
}

TEST(SyncProcess, DeviceOptionProbesThatDeviceOnly)
{
    QTemporaryDir dir;
    ASSERT_FALSE(WriteSettings(dir.path(), true, 0, 0).isEmpty());
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--service", "usno"})) << sim.errorText().toStdString();

    // No COM links in the folder: only the device named finds the modem.
    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--device", sim.devicePath()});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The date and time first, then the zone they are in (the settings', UTC
    // here) and the offset.
    EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(run.out.left(19)), "yyyy-MM-dd HH:mm:ss").isValid())
        << run.out.toStdString();
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^.{19} UTC\\+00:00; clock \\d+\\.\\d{3} s (slow|fast), \\+/- \\d+ ms; line "
                           "(not )?calibrated\n$"))
            .match(QString::fromLatin1(run.out))
            .hasMatch())
        << run.out.toStdString();
}

TEST(SyncProcess, UsageErrorsExit2AndHelpAndVersionExit0)
{
    const struct {
        QStringList arguments;
        int exitCode;
        const char *out;
    } cases[] = {
        {{"--bogus"}, 2, ""},
        {{"--settings-dir"}, 2, ""},
        {{"extra"}, 2, ""},
        {{"--settings-dir", "/nonexistent/folder"}, 2, ""},
        {{"--retry", "many"}, 2, ""},
        {{"--retry", "-1"}, 2, ""},
        {{"--chrony-sock"}, 2, ""},
        {{"--set", "--chrony-sock", "/run/chrony.tocksmith.sock"}, 2, ""},
        // --disable-ntp sets the clock too, which chronyd does in that mode.
        {{"--disable-ntp", "--chrony-sock", "/run/chrony.tocksmith.sock"}, 2, ""},
        // --csv is a form of the history; the history makes no call to measure.
        {{"--csv"}, 2, ""},
        {{"--history", "--json", "--csv"}, 2, ""},
        {{"--history", "--metrics-file", "/tmp/tocksmith.prom"}, 2, ""},
        {{"--metrics-file"}, 2, ""},
        {{"--state-dir", "/nonexistent/folder"}, 2, ""},
        {{"--ntp-shm", "256"}, 2, ""},
        {{"--ntp-shm", "two"}, 2, ""},
        // The time daemon sets the clock; each feed is given once.
        {{"--set", "--ntp-shm", "2"}, 2, ""},
        {{"--ntp-shm", "2", "--chrony-sock", "/run/chrony.tocksmith.sock", "--ntp-shm", "02"}, 2, ""},
        {{"--chrony-sock", "/run/chrony.tocksmith.sock", "--chrony-sock=/run/chrony.tocksmith.sock"}, 2, ""},
        // These say how --if-unsynchronised decides, and mean nothing alone.
        {{"--at-least-every", "7"}, 2, ""},
        {{"--if-unsynchronised", "--at-least-every", "0"}, 2, ""},
        {{"--if-unsynchronised", "--max-distance", "0"}, 2, ""},
        {{"--if-unsynchronised", "--refid", "ACTS1"}, 2, ""},
        // A threshold is seconds above nothing; the history makes no call to skip.
        {{"--if-predicted-error-above", "0"}, 2, ""},
        {{"--if-predicted-error-above", "nan"}, 2, ""},
        {{"--if-predicted-error-above", "-1"}, 2, ""},
        {{"--history", "--if-predicted-error-above", "0.1"}, 2, ""},
        // Only dial characters: a CR would start a second command line.
        {{"--number", "5550123\rATH"}, 2, ""},
        {{"--number=555-0123;"}, 2, ""},
        {{"--number", "1-303-494-4774 x12"}, 2, ""},
        // A number dials something: blanks and signs alone would only take the line off hook.
        {{"--number", "   "}, 2, ""},
        {{"--number", ""}, 2, ""},
        {{"--number", "(-)"}, 2, ""},
        // A service this program knows, by its key.
        {{"--service", "ptb"}, 2, ""},
        {{"--service"}, 2, ""},
        // Samples are what the daemon needs of a call, from one to what fits in its time.
        {{"--samples", "7"}, 2, ""},
        {{"--chrony-sock", "/run/chrony.tocksmith.sock", "--samples", "0"}, 2, ""},
        {{"--chrony-sock", "/run/chrony.tocksmith.sock", "--samples", "16"}, 2, ""},
        {{"--chrony-sock", "/run/chrony.tocksmith.sock", "--samples", "many"}, 2, ""},
        {{"--help"}, 0, "Usage: tocksmith-sync"},
        {{"--version"}, 0, "tocksmith-sync " TOCKSMITH_VERSION_TEXT},
    };
    for (const auto &c : cases) {
        const SyncRun run = RunSync(c.arguments, {.timeoutMs = kUsageTimeoutMs});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.startsWith(c.out)) << run.out.toStdString();
        // A usage error is its one line and where the options are, not the
        // whole help.
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.startsWith("tocksmith-sync: ")
                        && run.err.endsWith("\nTry 'tocksmith-sync --help' for the options.\n")
                        && run.err.count('\n') == 2)
                << run.err.toStdString();
        }
    }
}

} // namespace
