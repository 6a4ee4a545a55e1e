// tocksmith-sync --set against the modem simulator, started without the
// right to set the clock: through a mock timedated on a private bus it sets
// the service's time, not the system's; refused, it exits 3 with the reason.
#include "clocksetter_privatebus.h"
#include "records.h"
#include "settingsfile.h"
#include "simprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

// The simulated service runs an hour ahead of this machine, so a clock set
// from the system's own time shows.
constexpr int kServiceAheadSeconds = 3600;

struct SyncRun {
    int exitCode = -1;
    QJsonObject report;
    QString errors;
    QDateTime startedUtc;
    QDateTime endedUtc;
};

class SyncSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        // NIST, five hours west, no daylight saving: the zone the program is
        // given below agrees.
        ModemSettings modem;
        TimeSettings time;
        SetModemDefaults(modem);
        SetTimeDefaults(time);
        time.useUsno = False;
        time.zoneOffset = -5;
        time.daylightSaving = 0;
        QFile file(settingsDir.filePath(QStringLiteral("TOCKSET.TKD")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SettingsFileBytes(modem, time));
        file.close();
        // The simulator is COM1 of that settings folder.
        ASSERT_TRUE(sim.start({QStringLiteral("--offset"), QString::number(kServiceAheadSeconds)},
                              settingsDir.filePath(QStringLiteral("COM1"))))
            << sim.errorText().toStdString();
    }

    SyncRun RunSyncSet(QProcessEnvironment env)
    {
        env.insert(QStringLiteral("TZ"), QStringLiteral("EST5"));
        QProcess sync;
        sync.setProcessEnvironment(env);
        SyncRun run;
        run.startedUtc = QDateTime::currentDateTimeUtc();
        sync.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--bounding-set=-sys_time"), QStringLiteral("--inh-caps=-sys_time"),
                    QStringLiteral(TOCKSMITH_BIN_DIR "/tocksmith-sync"), QStringLiteral("--set"),
                    QStringLiteral("--json"), QStringLiteral("--settings-dir"), settingsDir.path()});
        if (!sync.waitForFinished(120000)) {
            sync.kill();
            sync.waitForFinished();
        }
        run.endedUtc = QDateTime::currentDateTimeUtc();
        run.exitCode = sync.exitStatus() == QProcess::NormalExit ? sync.exitCode() : -1;
        run.report = QJsonDocument::fromJson(sync.readAllStandardOutput()).object();
        run.errors = QString::fromLocal8Bit(sync.readAllStandardError());
        return run;
    }

    QTemporaryDir settingsDir;
    SimProcess sim;
};

TEST_F(SyncSet, SetsTheServicesTimeThroughTimedated)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
    ASSERT_TRUE(bus.startTimedatedMock()) << bus.errorText().toStdString();

    const SyncRun run = RunSyncSet(bus.systemBusEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.report.value(QStringLiteral("clockSet")), QJsonValue(true));
    EXPECT_FALSE(run.report.contains(QStringLiteral("clockError")));

    const QList<QVariantList> calls = bus.setTimeCalls();
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].size(), 3);
    const QDateTime set = QDateTime::fromMSecsSinceEpoch(calls[0][0].toLongLong() / 1000, Qt::UTC);
    // The service's time at some moment of the run: the system's plus an hour.
    EXPECT_GE(set, run.startedUtc.addSecs(kServiceAheadSeconds)) << set.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_LE(set, run.endedUtc.addSecs(kServiceAheadSeconds)) << set.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_FALSE(calls[0][1].toBool());
}

TEST_F(SyncSet, ARefusalExits3WithTheReason)
{
    struct Case {
        const char *name;
        bool timedated; // else no system bus at all, and no right to set the clock
        const char *reasonSays;
    };
    for (const Case &c : {Case{"timedated refuses", true, "Automatic time synchronization is on"},
                          Case{"no bus, no right", false, "lacks the right"}}) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (c.timedated) {
            ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
            ASSERT_TRUE(bus.startTimedatedMock()) << bus.errorText().toStdString();
            ASSERT_TRUE(bus.makeSetTimeFail(QStringLiteral("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"),
                                            QStringLiteral("Automatic time synchronization is enabled")));
            env = bus.systemBusEnvironment();
        } else {
            env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/system_bus_socket"));
        }

        const SyncRun run = RunSyncSet(env);
        EXPECT_EQ(run.exitCode, 3) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromLatin1(c.reasonSays))) << run.errors.toStdString();
        EXPECT_EQ(run.report.value(QStringLiteral("clockSet")), QJsonValue(false));
        EXPECT_TRUE(run.report.value(QStringLiteral("clockError")).toString().contains(QString::fromLatin1(c.reasonSays)));
        EXPECT_TRUE(run.report.contains(QStringLiteral("received"))) << "the received time is still reported";
    }
}

} // namespace
} // namespace tocksmith::test
