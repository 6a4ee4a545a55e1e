// The program's own choice of setter, in a process started without the
// right to set the clock: with no time service on the bus it must report the
// refusal and leave the clock alone; with a (mock) timedated on its system
// bus it must go through timedated.
#include "clocksetter_adjtime.h"
#include "clocksetter_privatebus.h"
#include "testpaths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

struct ProbeRun {
    int exitCode = -1;
    QJsonObject report;
    QString errors;
};

ProbeRun RunProbeWithoutRightToSetClock(const QProcessEnvironment &env)
{
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral("setpriv"),
                {QStringLiteral("--bounding-set=-sys_time"), QStringLiteral("--inh-caps=-sys_time"),
                 BinDir() + QStringLiteral("/clocksetter_probe"), QStringLiteral("set")});
    ProbeRun run;
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit) {
        probe.kill();
        probe.waitForFinished();
        run.errors = QStringLiteral("the probe did not finish: ") + probe.errorString();
        return run;
    }
    run.exitCode = probe.exitCode();
    run.report = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    run.errors = QString::fromLocal8Bit(probe.readAllStandardError());
    return run;
}

TEST(ClockSetterProcess, WithoutTimedatedOrTheRightTheRefusalIsReportedAndTheClockStays)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/system_bus_socket"));

    const ProbeRun run = RunProbeWithoutRightToSetClock(env);
    ASSERT_EQ(run.exitCode, 3) << run.errors.toStdString();
    EXPECT_FALSE(run.report.value(QStringLiteral("ok")).toBool(true));
    EXPECT_TRUE(
        run.report.value(QStringLiteral("reason")).toString().contains(QStringLiteral("lacks the right")))
        << run.report.value(QStringLiteral("reason")).toString().toStdString();
    EXPECT_FALSE(run.report.value(QStringLiteral("clockMoved")).toBool(true));
    // A desktop user is told the desktop's way, and the right a program can
    // be given, not to run a window program as root.
    const QString reason = run.report.value(QStringLiteral("reason")).toString();
    EXPECT_TRUE(reason.contains(QStringLiteral("systemd-timedated"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("sudo setcap cap_sys_time+ep /"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("as root"))) << reason.toStdString();
}

TEST(ClockSetterProcess, WithTimedatedOnTheSystemBusTheClockIsSetThroughIt)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
    ASSERT_TRUE(bus.startTimedatedMock()) << bus.errorText().toStdString();

    const ProbeRun run = RunProbeWithoutRightToSetClock(bus.systemBusEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.report.value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(run.report.value(QStringLiteral("clockMoved")).toBool(true));

    const QList<QVariantList> calls = bus.setTimeCalls();
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].size(), 3);
    EXPECT_TRUE(calls[0][1].toBool()) << "a step relative to timedated's clock";
    EXPECT_NEAR(double(calls[0][0].toLongLong()) / 1e6, 2.0, 1.0) << "the probe asks for two seconds ahead";
}

// The direct setter's step as the kernel wants it under ADJ_NANO: a step
// backwards still has its nanoseconds in [0, 1e9).
TEST(ClockStep, NanosecondsAreNeverNegative)
{
    struct Case {
        std::int64_t offsetNs;
        std::int64_t seconds;
        std::int64_t nanoseconds;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 1},
        {2'500'000'000, 2, 500'000'000},
        {-1, -1, 999'999'999},
        {-2'500'000'000, -3, 500'000'000},
        {-3'000'000'000, -3, 0},
        {-3600LL * 1'000'000'000 - 250'000'000, -3601, 750'000'000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offsetNs);
        const ClockStep step = ClockStepFor(c.offsetNs);
        EXPECT_EQ(step.seconds, c.seconds);
        EXPECT_EQ(step.nanoseconds, c.nanoseconds);
    }
}

TEST(ClockSetterProcess, TimedatedRefusingIsReportedByTheProcess)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
    ASSERT_TRUE(bus.startTimedatedMock()) << bus.errorText().toStdString();
    ASSERT_TRUE(bus.makeSetTimeFail(QStringLiteral("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"),
                                    QStringLiteral("Automatic time synchronization is enabled")));

    const ProbeRun run = RunProbeWithoutRightToSetClock(bus.systemBusEnvironment());
    ASSERT_EQ(run.exitCode, 3) << run.errors.toStdString();
    EXPECT_TRUE(
        run.report.value(QStringLiteral("reason")).toString().contains(QStringLiteral("synchronization")));
    EXPECT_FALSE(run.report.value(QStringLiteral("clockMoved")).toBool(true));
}

} // namespace
} // namespace tocksmith::test
