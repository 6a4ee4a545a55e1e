// The line's own report end to end: tocksmith-sync against the simulator,
// which answers AT#UD with its line model (a round trip of twice its one-way
// delay), or ERROR as a modem without the report does. The report goes into
// the run's JSON and the call's line in calls.log; without it the call is
// the same, its line told by the service's echoes alone.
#include "callrecord.h"
#include "syncrun.h"
#include "unattendedrig.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tocksmith;
using namespace tocksmith::test;

TEST_F(Unattended, TheModemsReportOfTheLineIsInTheJsonAndTheRecord)
{
    const struct {
        const char *name;
        QStringList simArguments;
        bool reported;
    } cases[] = {
        {"the modem reports", {"--line-delay", "60"}, true},
        {"the modem answers ERROR", {"--line-delay", "60", "--reject", "AT#UD"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startSim(c.simArguments);

        const SyncRun run = RunSync({"--settings-dir", dir.path(), "--json"});

        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.json()["calibrated"].toBool()) << run.out.toStdString();
        EXPECT_TRUE(sim.logText().contains("command AT#UD")) << sim.logText().toStdString();
        const QJsonObject line = run.json()["line"].toObject();
        EXPECT_GE(line["echoes"].toInt(), 5) << run.out.toStdString();
        EXPECT_FALSE(line["packetSwitched"].toBool(true));
        EXPECT_TRUE(line["verdict"].toString().startsWith("The line looks circuit-switched: "))
            << run.out.toStdString();
        EXPECT_EQ(line.contains("roundTripMs"), c.reported) << run.out.toStdString();
        if (c.reported) {
            EXPECT_EQ(line["roundTripMs"].toInt(), 120);
            EXPECT_EQ(line["receivedDbm"].toInt(), -21);
            EXPECT_EQ(line["retrains"].toInt(), 0);
            EXPECT_EQ(line["termination"].toString(), "hung up by the computer (ATH)");
        }
        const CallHistory history = History(dir.path());
        ASSERT_EQ(history.entries.size(), 1);
        ASSERT_TRUE(history.entries[0].line);
        EXPECT_EQ(history.entries[0].line->roundTripMs.has_value(), c.reported);

        sim.stop();
        QFile::remove(dir.filePath("calls.log"));
        QFile::remove(dir.filePath("sim.log"));
    }
}
