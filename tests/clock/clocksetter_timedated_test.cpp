// The timedated setter against a mock timedated on a private bus: the SetTime
// call it makes, the instant that lands after a slow authorisation, the
// window meanwhile, automatic time synchronisation, how each refusal reaches
// the user, and when the direct setter takes over. Nothing here can reach the
// machine's clock: the real setters only ever see the private bus, and the
// direct one is a fake.
#include "clocksetter_privatebus.h"
#include "clocksetter_system.h"
#include "clocksetter_timedated.h"
#include "contextrig.h"
#include "fakeclocksetter.h"
#include "qteventpump.h"
#include "recordingview.h"
#include "sessionstate.h"
#include "setsystemclock.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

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
    QtClock clock;
    QtEventPump pump{clock};
};

TEST_F(TimedatedMock, SendsTheStepFromTheSystemTimeInMicrosecondsRelativeAndInteractive)
{
    TimedatedClockSetter setter(bus.connection(), pump, clock);
    const QDateTime target = QDateTime::currentDateTimeUtc().addSecs(-3600).addMSecs(250);
    const ClockSetResult result = setter.setSystemClock(target);
    EXPECT_TRUE(result.ok()) << result.reason.toStdString();

    const QList<QVariantList> calls = bus.setTimeCalls();
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].size(), 3);
    // An hour and a quarter second back, less the moments before the call.
    const qint64 stepUsec = calls[0][0].toLongLong();
    EXPECT_LE(stepUsec, -3'599'750'000LL);
    EXPECT_GT(stepUsec, -3'599'750'000LL - 1'000'000LL);
    EXPECT_EQ(calls[0][1].toBool(), true); // relative
    EXPECT_EQ(calls[0][2].toBool(), true); // may ask for authorisation
}

// Update in the window program's shape: the real clock and event pump, and
// the service's time some way from the system's.
class UpdateThroughTimedated : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
        ctx.session.state = StateReceived;
        ctx.timeSettings.zoneOffset = 0;
        ctx.timeSettings.daylightSaving = 0;
        // The marker arrives now and names a time 2 h 17 min 3.456 s ahead.
        ctx.session.received.markerArrival = clock.monotonic();
        systemUtcAtMarker = clock.systemUtc();
        ctx.session.received.markerUtc = systemUtcAtMarker.addMSecs(kServiceAheadMs);
        ctx.session.received.decodedDateTime = ctx.session.received.markerUtc;
    }

    void Connect(bool automaticSync, int timeoutMs = TimedatedClockSetter::kDefaultTimeoutMs)
    {
        ASSERT_TRUE(bus.startTimedatedMock(automaticSync)) << bus.errorText().toStdString();
        inUse.reset();
        setter = std::make_unique<TimedatedClockSetter>(bus.connection(), pump, clock, timeoutMs);
        inUse.emplace(setterRelay, *setter);
    }

    ClockSetResult Update()
    {
        return SetSystemClock(ctx, [](qint64) { return 0; });
    }

    static constexpr qint64 kServiceAheadMs = (2 * 3600 + 17 * 60 + 3) * 1000 + 456;
    PrivateBus bus;
    QtClock clock;
    QtEventPump pump{clock};
    RecordingView view;
    InertDevices inert;
    ClockSetterRelay setterRelay;
    Context ctx{Devices{inert.port, pump, clock, setterRelay, view}};
    std::unique_ptr<TimedatedClockSetter> setter;
    std::optional<ClockSetterRelay::Use> inUse;
    QDateTime systemUtcAtMarker;
};

TEST_F(UpdateThroughTimedated, ASlowAuthorisationDoesNotMakeTheClockLateAndTheWindowGoesOn)
{
    constexpr int kDialogMs = 3000;
    Connect(false);
    ASSERT_TRUE(bus.makeSetTimeSlow(kDialogMs));

    // What the window does while the answer is awaited.
    int ticks = 0;
    ToolbarRow toolbarMeanwhile{};
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        toolbarMeanwhile = view.toolbar;
    });
    tick.start(250);

    const ClockSetResult result = Update();
    tick.stop();
    ASSERT_TRUE(result.ok()) << result.reason.toStdString();

    const QList<PrivateBus::Applied> applied = bus.appliedTimes();
    ASSERT_EQ(applied.size(), 1);
    // The service's time at the moment the mock applied the step.
    const qint64 referenceUsec =
        applied[0].systemUsec + systemUtcAtMarker.msecsTo(ctx.session.received.markerUtc) * 1000;
    EXPECT_LE(qAbs(applied[0].setUsec - referenceUsec), 20'000)
        << "set " << applied[0].setUsec << " us, service " << referenceUsec << " us";

    EXPECT_GE(ticks, 4) << "the event loop ran while the answer was awaited";
    EXPECT_EQ(toolbarMeanwhile, kSettingClockRow);
    EXPECT_EQ(ctx.session.state, StateClockSet);
    EXPECT_EQ(view.toolbar, ToolbarRowFor(StateClockSet));
}

// The dialog outlasts the program's wait: the SetTime stays in flight, no
// second one is sent while it is, and its late answer is taken as the set.
TEST_F(UpdateThroughTimedated, AChangeAnsweredAfterTheWaitIsTheOnlyOneAndIsTakenWhenItComes)
{
    constexpr int kWaitMs = 500;
    constexpr int kDialogMs = 2500;
    Connect(false, kWaitMs);
    ASSERT_TRUE(bus.makeSetTimeSlow(kDialogMs));

    const ClockSetResult result = Update();

    EXPECT_EQ(result.outcome, ClockSetOutcome::Pending);
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(
        view.messages[0].startsWith(QStringLiteral("The system time service has not answered in 0.5 s;")))
        << view.messages[0].toStdString();
    EXPECT_TRUE(ctx.session.clockChangePending);
    EXPECT_FALSE(view.toolbar[0] || view.toolbar[1]) << "Dial and Update wait for the answer";
    EXPECT_FALSE(Update().ok()) << "a second Update asks for nothing";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !ctx.session.clockChangePending; }, 30000));
    EXPECT_EQ(ctx.session.state, StateClockSet);
    EXPECT_EQ(view.toolbar, ToolbarRowFor(StateClockSet));
    EXPECT_TRUE(view.callSummary.startsWith(QStringLiteral("Clock set; it was ")))
        << view.callSummary.toStdString();
    EXPECT_EQ(bus.setTimeCalls().size(), 1);
    const QList<PrivateBus::Applied> applied = bus.appliedTimes();
    ASSERT_EQ(applied.size(), 1) << "one step landed";
    const qint64 referenceUsec =
        applied[0].systemUsec + systemUtcAtMarker.msecsTo(ctx.session.received.markerUtc) * 1000;
    EXPECT_LE(qAbs(applied[0].setUsec - referenceUsec), 20'000);
}

TEST_F(UpdateThroughTimedated, AutomaticSyncOnAndTheAnswerNoChangesNothing)
{
    Connect(true);
    view.answer = false;

    const ClockSetResult result = Update();

    EXPECT_FALSE(result.ok());
    ASSERT_EQ(view.questions.size(), 1);
    EXPECT_EQ(view.questionKinds[0], Question::TurnOffAutomaticSync);
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_TRUE(bus.methodCalls(QStringLiteral("SetNTP")).isEmpty());
    EXPECT_TRUE(bus.setTimeCalls().isEmpty());
    EXPECT_TRUE(bus.automaticSync());
    EXPECT_EQ(ctx.session.state, StateReceived);
    EXPECT_TRUE(view.toolbar[1]) << "Update stays enabled";
}

TEST_F(UpdateThroughTimedated, AutomaticSyncOnAndTheAnswerYesTurnsItOffThenSetsRelative)
{
    Connect(true);
    view.answer = true;

    const ClockSetResult result = Update();

    ASSERT_TRUE(result.ok()) << result.reason.toStdString();
    const QList<QVariantList> ntpCalls = bus.methodCalls(QStringLiteral("SetNTP"));
    ASSERT_EQ(ntpCalls.size(), 1);
    EXPECT_EQ(ntpCalls[0], (QVariantList{false, true})) << "off, interactive";
    EXPECT_FALSE(bus.automaticSync());
    const QList<QVariantList> setCalls = bus.setTimeCalls();
    ASSERT_EQ(setCalls.size(), 1);
    EXPECT_TRUE(setCalls[0][1].toBool()) << "relative";
    EXPECT_NEAR(double(setCalls[0][0].toLongLong()) / 1000.0, double(kServiceAheadMs), 1000.0);
    EXPECT_EQ(ctx.session.state, StateClockSet);
}

// timedated answers SetNTP(false) while the NTP unit's stop job still runs,
// and refuses SetTime until it ends: the first "turn it off and set the
// clock" must still set it, and to the service's time at that moment.
TEST_F(UpdateThroughTimedated, TurningItOffWaitsForTheStopJobThenSetsTheClock)
{
    const struct {
        const char *name;
        bool ntpOnUntilDone;
    } cases[] = {
        {"NTP reads on until the job ends", true},
        {"NTP reads off at once", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus caseBus;
        ASSERT_TRUE(caseBus.start()) << caseBus.errorText().toStdString();
        ASSERT_TRUE(caseBus.startTimedatedMock(true)) << caseBus.errorText().toStdString();
        ASSERT_TRUE(caseBus.makeStopJobPending(1500, c.ntpOnUntilDone));
        TimedatedClockSetter caseSetter(caseBus.connection(), pump, clock);
        const ClockSetterRelay::Use caseInUse(setterRelay, caseSetter);
        ctx.session.state = StateReceived;
        view.messages.clear();
        view.answer = true;

        const ClockSetResult result = Update();

        ASSERT_TRUE(result.ok()) << result.reason.toStdString();
        EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join(u'|').toStdString();
        EXPECT_EQ(caseBus.methodCalls(QStringLiteral("SetNTP")).size(), 1);
        EXPECT_FALSE(caseBus.automaticSync());
        const QList<PrivateBus::Applied> applied = caseBus.appliedTimes();
        ASSERT_EQ(applied.size(), 1);
        // The service's time at the moment the mock applied the step, the
        // wait for the job included.
        const qint64 referenceUsec =
            applied[0].systemUsec + systemUtcAtMarker.msecsTo(ctx.session.received.markerUtc) * 1000;
        EXPECT_LE(qAbs(applied[0].setUsec - referenceUsec), 20'000)
            << "set " << applied[0].setUsec << " us, service " << referenceUsec << " us";
        EXPECT_EQ(ctx.session.state, StateClockSet);
    }
}

// A stop job that never ends: after the handover limit Update says so and
// nothing is set; the received time stays ready for another try.
TEST_F(UpdateThroughTimedated, AStopJobThatNeverEndsSetsNothingAndSaysWhy)
{
    for (const bool ntpOnUntilDone : {true, false}) {
        SCOPED_TRACE(ntpOnUntilDone ? "NTP reads on" : "NTP reads off");
        PrivateBus caseBus;
        ASSERT_TRUE(caseBus.start()) << caseBus.errorText().toStdString();
        ASSERT_TRUE(caseBus.startTimedatedMock(true)) << caseBus.errorText().toStdString();
        ASSERT_TRUE(caseBus.makeStopJobPending(-1, ntpOnUntilDone));
        TimedatedClockSetter caseSetter(caseBus.connection(), pump, clock);
        caseSetter.setHandoverLimit(std::chrono::milliseconds(1500));
        const ClockSetterRelay::Use caseInUse(setterRelay, caseSetter);
        ctx.session.state = StateReceived;
        view.messages.clear();
        view.answer = true;

        EXPECT_FALSE(Update().ok());

        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_EQ(view.messages[0],
                  QStringLiteral("The clock was not set. The system has not finished turning automatic time "
                                 "synchronisation on or off after 1.5 s. Try again in a moment."));
        EXPECT_TRUE(caseBus.appliedTimes().isEmpty());
        EXPECT_EQ(ctx.session.state, StateReceived);
        EXPECT_TRUE(view.toolbar[1]) << "Update stays enabled";
    }
}

TEST_F(UpdateThroughTimedated, AutomaticSyncThatCannotBeTurnedOffIsReportedAndNothingIsSet)
{
    Connect(true);
    ASSERT_TRUE(bus.makeSetNtpFail(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                   QStringLiteral("Permission denied")));
    view.answer = true;

    EXPECT_FALSE(Update().ok());

    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_EQ(view.messages[0],
              QStringLiteral("The clock was not set. Authorization to turn off automatic time "
                             "synchronisation was refused."));
    EXPECT_TRUE(bus.setTimeCalls().isEmpty());
    EXPECT_EQ(ctx.session.state, StateReceived);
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
    ASSERT_TRUE(
        bus.makeSetTimeFail(QString::fromLatin1(refusal.errorName), QString::fromLatin1(refusal.message)));

    auto direct = std::make_unique<FakeClockSetter>();
    FakeClockSetter &directCalls = *direct;
    TimedatedFirstClockSetter setter(std::make_unique<TimedatedClockSetter>(bus.connection(), pump, clock),
                                     std::move(direct), clock);
    const ClockSetResult result = setter.setSystemClock(kTarget);

    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.reason.contains(QString::fromLatin1(refusal.reasonMustSay), Qt::CaseInsensitive))
        << result.reason.toStdString();
    EXPECT_TRUE(directCalls.calls.isEmpty())
        << "a refusal must not be got round by setting the clock directly";
    EXPECT_EQ(bus.setTimeCalls().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EachError, TimedatedRefusal,
    ::testing::Values(Refusal{"AutomaticTimeSync", "org.freedesktop.timedate1.AutomaticTimeSyncEnabled",
                              "Automatic time synchronization is enabled",
                              "automatic time synchronization is on"},
                      Refusal{"InteractiveAuthorizationRequired",
                              "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                              "Interactive authentication required.", "authorization"},
                      Refusal{"AccessDenied", "org.freedesktop.DBus.Error.AccessDenied", "Permission denied",
                              "authorization"},
                      Refusal{"OtherError", "org.freedesktop.DBus.Error.Failed",
                              "Failed to set time: Invalid argument",
                              "Failed to set time: Invalid argument"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TimedatedMissing, TheClockIsSetDirectlyWhenTimedatedIsNotOnTheBus)
{
    QtClock clock;
    QtEventPump pump{clock};
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();

    auto direct = std::make_unique<FakeClockSetter>();
    FakeClockSetter &directCalls = *direct;
    TimedatedFirstClockSetter setter(std::make_unique<TimedatedClockSetter>(bus.connection(), pump, clock),
                                     std::move(direct), clock);
    EXPECT_TRUE(setter.setSystemClock(kTarget).ok());

    ASSERT_EQ(directCalls.calls.size(), 1);
    // Moved on by the time the failed attempt took, never set back.
    EXPECT_GE(directCalls.calls[0], kTarget);
}

TEST(TimedatedMissing, WithoutAnySystemBusTheDirectSettersAnswerIsTheResult)
{
    QtClock clock;
    QtEventPump pump{clock};
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                            QStringLiteral("tocksmith-no-bus"));
    ASSERT_FALSE(nowhere.isConnected());

    auto direct = std::make_unique<FakeClockSetter>();
    direct->answer = {ClockSetOutcome::Refused, QStringLiteral("no right")};
    FakeClockSetter &directCalls = *direct;
    TimedatedFirstClockSetter setter(std::make_unique<TimedatedClockSetter>(nowhere, pump, clock),
                                     std::move(direct), clock);
    const ClockSetResult result = setter.setSystemClock(kTarget);

    EXPECT_EQ(directCalls.calls.size(), 1);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.reason, QStringLiteral("no right"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tocksmith-no-bus"));
}

} // namespace
} // namespace tocksmith::test
