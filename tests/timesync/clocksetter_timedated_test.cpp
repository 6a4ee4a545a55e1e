// The timedated setter against a mock timedated on a private bus: the SetTime
// call it makes, how each refusal reaches the user, and when the direct
// setter takes over. Nothing here can reach the machine's clock: the real
// setters only ever see the private bus, and the direct one is a fake.
#include "clocksetter_privatebus.h"
#include "clocksetter_system.h"
#include "clocksetter_timedated.h"
#include "fakeclocksetter.h"

#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

const QDateTime kTarget(QDate(2026, 12, 15), QTime(17, 4, 5, 678), Qt::UTC);

class TimedatedMock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
        ASSERT_TRUE(bus.startTimedatedMock()) << bus.errorText().toStdString();
    }
    PrivateBus bus;
};

TEST_F(TimedatedMock, SendsTheUtcTimeInMicrosecondsAbsoluteAndInteractive)
{
    TimedatedClockSetter setter(bus.connection());
    const ClockSetResult result = setter.setSystemClock(kTarget);
    EXPECT_TRUE(result.ok) << result.reason.toStdString();

    const QList<QVariantList> calls = bus.setTimeCalls();
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].size(), 3);
    EXPECT_EQ(calls[0][0].toLongLong(), kTarget.toMSecsSinceEpoch() * 1000);
    EXPECT_EQ(calls[0][1].toBool(), false); // not relative
    EXPECT_EQ(calls[0][2].toBool(), true);  // may ask for authorisation
}

struct Refusal {
    const char *name;
    const char *errorName;
    const char *message;
    const char *reasonMustSay;
};

void PrintTo(const Refusal &r, std::ostream *os)
{
    *os << r.errorName;
}

class TimedatedRefusal : public TimedatedMock, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TimedatedRefusal, IsReportedWithItsReasonAndNotSetAnotherWay)
{
    const Refusal &refusal = GetParam();
    ASSERT_TRUE(bus.makeSetTimeFail(QString::fromLatin1(refusal.errorName), QString::fromLatin1(refusal.message)));

    auto direct = std::make_unique<FakeClockSetter>();
    FakeClockSetter &directCalls = *direct;
    TimedatedFirstClockSetter setter(std::make_unique<TimedatedClockSetter>(bus.connection()), std::move(direct));
    const ClockSetResult result = setter.setSystemClock(kTarget);

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.reason.contains(QString::fromLatin1(refusal.reasonMustSay), Qt::CaseInsensitive))
        << result.reason.toStdString();
    EXPECT_TRUE(directCalls.calls.isEmpty()) << "a refusal must not be got round by setting the clock directly";
    EXPECT_EQ(bus.setTimeCalls().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EachError, TimedatedRefusal,
    ::testing::Values(
        Refusal{"AutomaticTimeSync", "org.freedesktop.timedate1.AutomaticTimeSyncEnabled", "Automatic time synchronization is enabled",
                "automatic time synchronization is on"},
        Refusal{"InteractiveAuthorizationRequired", "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", "Interactive authentication required.",
                "authorization"},
        Refusal{"AccessDenied", "org.freedesktop.DBus.Error.AccessDenied", "Permission denied", "authorization"},
        Refusal{"OtherError", "org.freedesktop.DBus.Error.Failed", "Failed to set time: Invalid argument",
                "Failed to set time: Invalid argument"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TimedatedMissing, TheClockIsSetDirectlyWhenTimedatedIsNotOnTheBus)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();

    auto direct = std::make_unique<FakeClockSetter>();
    FakeClockSetter &directCalls = *direct;
    TimedatedFirstClockSetter setter(std::make_unique<TimedatedClockSetter>(bus.connection()), std::move(direct));
    EXPECT_TRUE(setter.setSystemClock(kTarget).ok);

    ASSERT_EQ(directCalls.calls.size(), 1);
    // Moved on by the time the failed attempt took, never set back.
    EXPECT_GE(directCalls.calls[0], kTarget);
}

TEST(TimedatedMissing, WithoutAnySystemBusTheDirectSettersAnswerIsTheResult)
{
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                            QStringLiteral("tocksmith-no-bus"));
    ASSERT_FALSE(nowhere.isConnected());

    auto direct = std::make_unique<FakeClockSetter>();
    direct->answer = {false, QStringLiteral("no right")};
    FakeClockSetter &directCalls = *direct;
    TimedatedFirstClockSetter setter(std::make_unique<TimedatedClockSetter>(nowhere), std::move(direct));
    const ClockSetResult result = setter.setSystemClock(kTarget);

    EXPECT_EQ(directCalls.calls.size(), 1);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, QStringLiteral("no right"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tocksmith-no-bus"));
}

} // namespace
} // namespace tocksmith::test
