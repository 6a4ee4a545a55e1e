// tocksmith-sync --set against the modem simulator, started without the
// right to set the clock: through a mock timedated on a private bus it sets
// the service's time, not the system's; refused, it exits 3 with the reason.
// --step-clock, the step the window program has done with administrator
// rights on Windows, goes to timedated as the same relative step.
#include "builtinsettings.h"
#include "clocksetter_privatebus.h"
#include "records.h"
#include "settingsfile.h"
#include "simprocess.h"
#include "syncrun.h"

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

// A session that sets the clock, at most a call's length.
constexpr int kSetRunTimeoutMs = 120000;

// A run of tocksmith-sync --set --json, and when it ran.
struct SetRun {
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
        ASSERT_FALSE(WriteSettingsFile(settingsDir.filePath(QStringLiteral("TOCKSET.TKD")),
                                       [](ModemSettings &, TimeSettings &time) {
                                           time.useUsno = False;
                                           time.zoneOffset = -5;
                                           time.daylightSaving = 0;
                                       })
                         .isEmpty());
        // The simulator is COM1 of that settings folder.
        ASSERT_TRUE(sim.start({QStringLiteral("--offset"), QString::number(kServiceAheadSeconds)},
                              settingsDir.filePath(QStringLiteral("COM1"))))
            << sim.errorText().toStdString();
    }

    SetRun RunSyncSet(QProcessEnvironment env, const QStringList &extra = {},
                      const QString &tz = QStringLiteral("EST5"))
    {
        env.insert(QStringLiteral("TZ"), tz);
        SetRun run;
        run.startedUtc = QDateTime::currentDateTimeUtc();
        const SyncRun sync = RunSync(QStringList{QStringLiteral("--set"), QStringLiteral("--json"),
                                                 QStringLiteral("--settings-dir"), settingsDir.path()}
                                         + extra,
                                     {.env = env, .timeoutMs = kSetRunTimeoutMs});
        run.endedUtc = QDateTime::currentDateTimeUtc();
        run.exitCode = sync.exitCode;
        run.report = sync.json();
        run.errors = QString::fromLocal8Bit(sync.err);
        return run;
    }

    // One relative SetTime of about an hour, and the absolute instant in
    // the report: the service's time at some moment of the run.
    static void ExpectSetAnHourAhead(const PrivateBus &bus, const SetRun &run)
    {
        const QList<QVariantList> calls = bus.setTimeCalls();
        ASSERT_EQ(calls.size(), 1);
        ASSERT_EQ(calls[0].size(), 3);
        EXPECT_TRUE(calls[0][1].toBool()) << "relative";
        EXPECT_NEAR(double(calls[0][0].toLongLong()) / 1e6, double(kServiceAheadSeconds), 2.0);
        EXPECT_EQ(run.report.value(QStringLiteral("clockSet")), QJsonValue(true));
        const QDateTime setTo =
            QDateTime::fromString(run.report.value(QStringLiteral("clockSetTo")).toString(),
                                  Qt::ISODateWithMs);
        EXPECT_GE(setTo, run.startedUtc.addSecs(kServiceAheadSeconds))
            << setTo.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_LE(setTo, run.endedUtc.addSecs(kServiceAheadSeconds))
            << setTo.toString(Qt::ISODateWithMs).toStdString();
    }

    QTemporaryDir settingsDir;
    SimProcess sim;
};

TEST_F(SyncSet, SetsTheServicesTimeThroughTimedated)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
    ASSERT_TRUE(bus.startTimedatedMock()) << bus.errorText().toStdString();

    const SetRun run = RunSyncSet(bus.systemBusEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.report.value(QStringLiteral("clockSet")), QJsonValue(true));
    EXPECT_FALSE(run.report.contains(QStringLiteral("clockError")));

    ExpectSetAnHourAhead(bus, run);
    EXPECT_FALSE(run.errors.contains(QStringLiteral("Warning"))) << "the zones agree";
}

TEST_F(SyncSet, AZoneOtherThanTheSettingsIsAWarningAndTheServicesTimeIsSetAllTheSame)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
    ASSERT_TRUE(bus.startTimedatedMock()) << bus.errorText().toStdString();

    const SetRun run = RunSyncSet(bus.systemBusEnvironment(), {}, QStringLiteral("CET-1"));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(
        run.errors.contains(QStringLiteral("Warning: Options → Time gives UTC−05:00, this computer is on "
                                           "UTC+01:00. The clock will be set to the service's time;")))
        << run.errors.toStdString();
    ExpectSetAnHourAhead(bus, run);
}

// The cases of a test, each a test of its own so that a run overlaps their
// calls.
struct AutomaticSyncCase {
    const char *name;
    QStringList extra;
};

void PrintTo(const AutomaticSyncCase &c, std::ostream *os)
{
    *os << c.name;
}

class SyncSetAutomaticSync : public SyncSet, public ::testing::WithParamInterface<AutomaticSyncCase> {};

TEST_P(SyncSetAutomaticSync, AutomaticSyncOnExits3UnlessToldToTurnItOff)
{
    const AutomaticSyncCase &c = GetParam();
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
    ASSERT_TRUE(bus.startTimedatedMock(true)) << bus.errorText().toStdString();

    const SetRun run = RunSyncSet(bus.systemBusEnvironment(), c.extra);
    if (c.extra.isEmpty()) {
        EXPECT_EQ(run.exitCode, 3) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("Automatic time synchronization is on")))
            << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("--disable-ntp"))) << run.errors.toStdString();
        EXPECT_EQ(run.report.value(QStringLiteral("clockSet")), QJsonValue(false));
        EXPECT_TRUE(bus.methodCalls(QStringLiteral("SetNTP")).isEmpty());
        EXPECT_TRUE(bus.setTimeCalls().isEmpty());
        EXPECT_TRUE(bus.automaticSync());
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(bus.methodCalls(QStringLiteral("SetNTP")).size(), 1);
        EXPECT_FALSE(bus.automaticSync());
        ExpectSetAnHourAhead(bus, run);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SyncSetAutomaticSync,
                         ::testing::Values(AutomaticSyncCase{"set", {}},
                                           AutomaticSyncCase{"disable_ntp",
                                                             {QStringLiteral("--disable-ntp")}}),
                         [](const auto &info) { return std::string(info.param.name); });

// timedated's stop job of the NTP unit outlives its answer to SetNTP; the
// console waits for it and sets the clock.
TEST_F(SyncSet, DisableNtpWaitsForAPendingStopJobThenSetsTheClock)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
    ASSERT_TRUE(bus.startTimedatedMock(true)) << bus.errorText().toStdString();
    ASSERT_TRUE(bus.makeStopJobPending(2000));

    const SetRun run = RunSyncSet(bus.systemBusEnvironment(), {QStringLiteral("--disable-ntp")});

    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(bus.methodCalls(QStringLiteral("SetNTP")).size(), 1);
    EXPECT_FALSE(bus.automaticSync());
    ExpectSetAnHourAhead(bus, run);
    const QList<PrivateBus::Applied> applied = bus.appliedTimes();
    ASSERT_EQ(applied.size(), 1) << "the mock's clock was set";
    EXPECT_NEAR(double(applied[0].setUsec - applied[0].systemUsec) / 1e6, double(kServiceAheadSeconds), 2.0);
}

struct RefusalCase {
    const char *name;
    bool timedated; // else no system bus at all, and no right to set the clock
    const char *reasonSays;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class SyncSetRefusal : public SyncSet, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SyncSetRefusal, ARefusalExits3WithTheReason)
{
    const RefusalCase &c = GetParam();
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

    const SetRun run = RunSyncSet(env);
    EXPECT_EQ(run.exitCode, 3) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QString::fromLatin1(c.reasonSays))) << run.errors.toStdString();
    EXPECT_EQ(run.report.value(QStringLiteral("clockSet")), QJsonValue(false));
    EXPECT_TRUE(run.report.value(QStringLiteral("clockError"))
                    .toString()
                    .contains(QString::fromLatin1(c.reasonSays)));
    EXPECT_TRUE(run.report.contains(QStringLiteral("received"))) << "the received time is still reported";
}

INSTANTIATE_TEST_SUITE_P(Ways, SyncSetRefusal,
                         ::testing::Values(RefusalCase{"timedated_refuses", true,
                                                       "Automatic time synchronization is on"},
                                           RefusalCase{"no_bus_no_right", false, "lacks the right"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StepClock, MovesTheClockByTheStepThroughTimedatedOrExitsWithTheReason)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
    ASSERT_TRUE(bus.startTimedatedMock()) << bus.errorText().toStdString();
    for (const double step : {-2.5, 3600.125}) {
        SCOPED_TRACE(step);
        const SyncRun run = RunSync({QStringLiteral("--step-clock=%1").arg(step, 0, 'f', 3)},
                                    {.env = bus.systemBusEnvironment()});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << "no call, nothing to report";
    }
    const QList<QVariantList> calls = bus.setTimeCalls();
    ASSERT_EQ(calls.size(), 2);
    for (const QVariantList &call : calls)
        EXPECT_TRUE(call[1].toBool()) << "relative";
    // Rounded to the millisecond, and read a moment apart.
    EXPECT_NEAR(double(calls[0][0].toLongLong()) / 1e6, -2.5, 0.05);
    EXPECT_NEAR(double(calls[1][0].toLongLong()) / 1e6, 3600.125, 0.05);

    ASSERT_TRUE(bus.makeSetTimeFail(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                    QStringLiteral("Access denied")));
    const SyncRun refused =
        RunSync({QStringLiteral("--step-clock"), QStringLiteral("1")}, {.env = bus.systemBusEnvironment()});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_TRUE(
        refused.err.contains("The clock was not set. Authorization to change the system time was refused."))
        << refused.err.toStdString();

    for (const QStringList &usage : {QStringList{QStringLiteral("--step-clock=soon")},
                                     QStringList{QStringLiteral("--step-clock=1"), QStringLiteral("--json")},
                                     QStringList{QStringLiteral("--set"), QStringLiteral("--step-clock=1")},
                                     QStringList{QStringLiteral("--step-clock=1e12")}}) {
        SCOPED_TRACE(usage.join(u' ').toStdString());
        EXPECT_EQ(RunSync(usage, {.env = bus.systemBusEnvironment()}).exitCode, 2);
    }
    EXPECT_EQ(bus.setTimeCalls().size(), 3) << "a usage error sets nothing";
}

} // namespace
} // namespace tocksmith::test
