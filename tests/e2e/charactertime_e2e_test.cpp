// tocksmith-sync against the simulator on a line that paces its characters
// at 1200 bit/s, as a real one does: each byte reaches the program only once
// its stop bit is in, ten bit times (8.3 ms) after its start. A clean call on
// a line as slow as the service assumes lands on the service's own clock,
// within 2 ms, only because the program counts each service's place for its
// second in the on-time character; without that TF.583 would be 8.3 ms and
// USNO 10 ms late (NIST, whose second is the middle of its marker's stop
// bit, only 0.4 ms).
#include "builtinsettings.h"
#include "simprocess.h"
#include "syncrun.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tocksmith;
using namespace tocksmith::test;

namespace {

constexpr double kTolerance = 0.002;
constexpr double kOffset = 0.75; // the service's clock ahead of the system's

struct PacedCase {
    const char *name;
    QStringList simArguments;
    const char *service;
    bool calibrated;
    int delayMs = -1; // the delay field of a TF.583 line not measured
};

void PrintTo(const PacedCase &c, std::ostream *os)
{
    *os << c.name;
}

class PacedLine : public ::testing::TestWithParam<PacedCase> {};

TEST_P(PacedLine, ACleanCallLandsOnTheServicesClock)
{
    const PacedCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_FALSE(
        WriteSettingsFile(dir.filePath("TOCKSET.TKD"), [](ModemSettings &, TimeSettings &) {}).isEmpty());
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringList{"--offset", QString::number(kOffset), "--log", dir.filePath("sim.log")}
                              + c.simArguments,
                          dir.filePath("COM1")))
        << sim.errorText().toStdString();

    const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json", "--service", c.service});

    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject json = run.json();
    ASSERT_TRUE(sim.logText().contains("characters paced at 1200 bit/s")) << sim.logText().toStdString();
    EXPECT_EQ(json["calibrated"].toBool(), c.calibrated) << run.out.toStdString();
    EXPECT_NEAR(json["offset"].toDouble(), kOffset, kTolerance) << run.out.toStdString();
    if (c.delayMs >= 0) {
        EXPECT_EQ(json["delayMs"].toInt(), c.delayMs) << run.out.toStdString();
    }
}

// The line's delay is the simulator's default: the service's own advance
// (TF.583 50 ms, INRIM's generator 70 ms, USNO none).
INSTANTIATE_TEST_SUITE_P(
    Services, PacedLine,
    ::testing::Values(
        PacedCase{"tf583_unmeasured", {"--service", "tf583", "--tf583-echo", "never"}, "tf583", false, 50},
        PacedCase{"inrim_unmeasured",
                  {"--service", "tf583", "--tf583-variant", "inrim", "--tf583-echo", "never"},
                  "tf583",
                  false,
                  70},
        PacedCase{"tf583_measured", {"--service", "tf583"}, "tf583", true},
        PacedCase{"usno", {"--service", "usno", "--connect", "CONNECT 1200"}, "usno", false},
        // NIST's second: the middle of its marker's stop bit.
        PacedCase{"nist_calibrated", {"--service", "nist", "--connect", "CONNECT 1200"}, "nist", true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
