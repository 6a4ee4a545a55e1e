// The Windows setter over a fake of its Windows calls, on scripted time:
// the privilege enabled for the call and put back, what happens without it
// (the console says so; the window program starts its helper with
// administrator rights, passing the step measured before the prompt), every
// answer of the prompt and the helper, and what Update shows for them.
#include "contextrig.h"
#include "fakewindowstimecalls.h"
#include "sessionstate.h"
#include "setsystemclock.h"
#include "windowsclocksetter.h"

#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using Privilege = WindowsTimeCalls::Privilege;
using State = WindowsTimeCalls::Elevation::State;

const QString kHelper = QStringLiteral("C:\\Program Files\\Tocksmith\\tocksmith-sync.exe");

// A setter on fake calls that the test keeps a hold of.
struct Rig {
    explicit Rig(const QString &helper = kHelper)
        : setter(std::unique_ptr<WindowsTimeCalls>(calls), time, time, helper)
    {
    }
    FakeWindowsTimeCalls *calls = new FakeWindowsTimeCalls;
    ScriptedTime time;
    WindowsClockSetter setter;
};

// The step in the helper's command line.
double StepIn(const QString &parameters)
{
    const QString prefix = QLatin1String(kStepClockOption) + u'=';
    EXPECT_TRUE(parameters.startsWith(prefix)) << parameters.toStdString();
    bool ok = false;
    const double step = parameters.mid(prefix.size()).toDouble(&ok);
    EXPECT_TRUE(ok) << parameters.toStdString();
    return step;
}

struct OwnRightsCase {
    const char *name;
    Privilege privilege;
    WindowsTimeCalls::Outcome set;
    bool ok;
    const char *calls;     // what was asked, in order
    const char *reasonHas; // when not ok
};

void PrintTo(const OwnRightsCase &c, std::ostream *os)
{
    *os << c.name;
}

class OwnRights : public ::testing::TestWithParam<OwnRightsCase> {};

TEST_P(OwnRights, ThePrivilegeIsEnabledForTheCallAndPutBack)
{
    const OwnRightsCase &c = GetParam();
    Rig rig{QString()}; // a console run: no prompt
    rig.calls->privilege = c.privilege;
    rig.calls->privilegeError = "The handle is invalid.";
    rig.calls->setAnswer = c.set;
    const QDateTime utc(QDate(2027, 3, 28), QTime(0, 59, 59, 987), Qt::UTC);

    const ClockSetResult result = rig.setter.setSystemClock(utc);

    EXPECT_EQ(result.ok(), c.ok) << result.reason.toStdString();
    EXPECT_EQ(rig.calls->calls.join(u' '), QLatin1String(c.calls));
    if (!c.ok) {
        EXPECT_TRUE(result.reason.contains(QLatin1String(c.reasonHas))) << result.reason.toStdString();
    }
    if (!rig.calls->setTimes.empty()) {
        // UTC as it is, to the millisecond, an hour before Europe's clocks
        // change: no local time plays a part.
        const UtcClockTime &t = rig.calls->setTimes.front();
        EXPECT_EQ(std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond),
                  std::make_tuple(2027, 3, 28, 0, 59, 59, 987));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(WindowsClockSetter, OwnRights, ::testing::Values(
    OwnRightsCase{"Set",                 Privilege::Enabled, {true, false, {}},                              true,  "enable set restore", ""},
    OwnRightsCase{"SetFails",            Privilege::Enabled, {false, false, "The parameter is incorrect."}, false, "enable set restore", "The parameter is incorrect."},
    OwnRightsCase{"SetRefused",          Privilege::Enabled, {false, true, "A required privilege is not held by the client."}, false, "enable set restore", "run it as an administrator"},
    OwnRightsCase{"NotHeld",             Privilege::NotHeld, {true, false, {}},                              false, "enable",             "run it as an administrator"},
    OwnRightsCase{"TokenUnreadableYetSet", Privilege::Unknown, {true, false, {}},                            true,  "enable set",         ""}),
    [](const ::testing::TestParamInfo<OwnRightsCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST(WindowsClockSetter, WithoutTheRightItStartsItsHelperWithTheStepMeasuredBeforeThePrompt)
{
    Rig rig;
    rig.calls->privilege = Privilege::NotHeld;
    // The user reads the prompt for half a minute; the helper then runs.
    rig.calls->looksWhileRunning = 300;
    const UtcTime before = rig.time.systemTime();
    const QDateTime utc = ToQDateTime(before + std::chrono::milliseconds(1500));

    const int processed = rig.time.processCalls;
    const ClockSetResult result = rig.setter.setSystemClock(utc);

    EXPECT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_EQ(rig.calls->calls.join(u' '), QStringLiteral("enable elevate")) << "SetSystemTime would fail";
    EXPECT_EQ(rig.calls->elevatedProgram, kHelper);
    EXPECT_DOUBLE_EQ(StepIn(rig.calls->elevatedParameters), 1.5)
        << "relative to the clock the helper reads, not aged by the prompt";
    EXPECT_GE(rig.time.monotonic(), std::chrono::seconds(30));
    EXPECT_GT(rig.time.processCalls - processed, 100) << "the window went on meanwhile";

    // Back, and a step that is not whole milliseconds.
    rig.setter.setSystemClock(ToQDateTime(rig.time.systemTime() - std::chrono::milliseconds(250)));
    EXPECT_DOUBLE_EQ(StepIn(rig.calls->elevatedParameters), -0.25);
    EXPECT_EQ(StepClockArgument(0.0001234), QStringLiteral("--step-clock=0.000123"));
}

TEST(WindowsClockSetter, ARefusalOfTheRightGoesToTheHelperToo)
{
    // The token said nothing of the privilege, and SetSystemTime refused.
    Rig rig;
    rig.calls->privilege = Privilege::Unknown;
    rig.calls->setAnswer = {false, true, "Access is denied."};
    EXPECT_TRUE(rig.setter.setSystemClock(ToQDateTime(rig.time.systemTime())).ok());
    EXPECT_EQ(rig.calls->calls.join(u' '), QStringLiteral("enable set elevate"));
}

struct ElevationCase {
    const char *name;
    WindowsTimeCalls::Elevation answer;
    bool ok;
    const char *reason;
};

void PrintTo(const ElevationCase &c, std::ostream *os)
{
    *os << c.name;
}

class ElevatedAnswers : public ContextRig, public ::testing::TestWithParam<ElevationCase> {
protected:
    ElevatedAnswers()
        : ContextRig(setter)
    {
        calls->privilege = Privilege::NotHeld;
        calls->looksWhileRunning = 3;
    }
    FakeWindowsTimeCalls *calls = new FakeWindowsTimeCalls;
    WindowsClockSetter setter{std::unique_ptr<WindowsTimeCalls>(calls), time, time, kHelper};
};

TEST_P(ElevatedAnswers, UpdateShowsWhatThePromptAndTheHelperAnswered)
{
    const ElevationCase &c = GetParam();
    calls->elevationAnswer = c.answer;
    // A time received a second ago, in the zone of the settings.
    ctx.session.state = StateReceived;
    ctx.timeSettings.zoneOffset = -5;
    ctx.timeSettings.daylightSaving = 0;
    time.advance(std::chrono::seconds(10));
    ctx.session.received.markerUtc = ctx.devices.clock.systemUtc().addSecs(3600);
    ctx.session.received.decodedDateTime = ctx.session.received.markerUtc.addSecs(-5 * 3600);
    ctx.session.received.markerArrival = time.monotonic();
    time.advance(std::chrono::seconds(1));

    const ClockSetResult result = SetSystemClock(ctx, [](qint64) { return -5 * 3600; });

    EXPECT_EQ(result.ok(), c.ok);
    EXPECT_NEAR(StepIn(calls->elevatedParameters), 3600.0, 0.001);
    if (c.ok) {
        EXPECT_EQ(ctx.session.state, StateClockSet);
        EXPECT_TRUE(view.messages.isEmpty());
        return;
    }
    EXPECT_EQ(ctx.session.state, StateReceived) << "the received time stays ready for another Update";
    ASSERT_EQ(view.messages.size(), 1) << "a No at the prompt is told too: the user may not know why";
    EXPECT_EQ(view.messages[0].toStdString(), std::string("The clock was not set. ") + c.reason);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(WindowsClockSetter, ElevatedAnswers, ::testing::Values(
    ElevationCase{"Set",      {State::Ended, 0, {}},    true,  ""},
    ElevationCase{"Declined", {State::Declined, 0, "The operation was canceled by the user."}, false,
                  "Administrator rights to change the system time were refused."},
    ElevationCase{"Missing",  {State::Failed, 0, "The system cannot find the file specified."}, false,
                  "tocksmith-sync.exe could not be started with administrator rights: The system cannot find the file specified."},
    ElevationCase{"Refused",  {State::Ended, 3, {}},    false,
                  "Windows refused to change the system time, even with administrator rights."},
    ElevationCase{"Broken",   {State::Ended, 0xC0000005, {}}, false,
                  "tocksmith-sync.exe ended with status 3221225477 instead of setting the clock."}),
    [](const ::testing::TestParamInfo<ElevationCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST(WindowsClockSetter, AnInvalidInstantAsksNothing)
{
    Rig rig;
    EXPECT_FALSE(rig.setter.setSystemClock(QDateTime()).ok());
    EXPECT_TRUE(rig.calls->calls.isEmpty());
}

} // namespace
} // namespace tocksmith::test
