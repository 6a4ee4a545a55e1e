// Update against a fake setter: the one instant it sets (the marker's UTC plus
// the monotonic time since the marker), the questions it asks first (a
// settings zone that differs from this computer's, automatic time
// synchronisation on) and what each answer leaves, and what the window shows
// while the clock is set, after a set and after a refusal.
#include "contextrig.h"
#include "fakeclocksetter.h"
#include "sessionstate.h"
#include "setsystemclock.h"
#include "testpaths.h"

#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using std::chrono::milliseconds;

QDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// This computer in a zone's rules, for the offset check.
UtcOffsetAt ZoneRules(const char *zoneId)
{
    const QTimeZone zone(zoneId);
    EXPECT_TRUE(zone.isValid()) << zoneId;
    return [zone](qint64 ms) { return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)); };
}

int FiveHoursWest(qint64)
{
    return -5 * 3600;
}

class Update : public ::testing::Test, public ContextRig {
protected:
    Update()
        : ContextRig(setter)
    {
    }

    void SetUp() override
    {
        ctx.session.state = StateReceived;
        // The built-in zone: five hours west, no daylight saving.
        ctx.timeSettings.zoneOffset = -5;
        ctx.timeSettings.daylightSaving = 0;
        view.setSystemTimeText(QStringLiteral("15/12/2026 12:00:00"));
        view.setReceivedTimeText(QStringLiteral("15/12/2026 12:00:01"));
        ctx.clockTickTimer.start(1000);
    }

    // A session's marker named markerUtc and arrived at monotonic time
    // `arrival`; Update is pressed `elapsed` later. The decoded local time
    // is the settings' own, as the decoding makes it.
    void Received(const QDateTime &markerUtc, MonoTime arrival, MonoTime elapsed)
    {
        time.advance(arrival);
        ctx.session.received.markerUtc = markerUtc;
        const QDateTime local = markerUtc.addSecs(SettingsUtcOffset(ctx.timeSettings));
        ctx.session.received.decodedDateTime = local;
        ctx.session.received.markerArrival = arrival;
        time.advance(elapsed);
    }

    void ExpectNothingChanged()
    {
        EXPECT_TRUE(setter.calls.isEmpty());
        EXPECT_EQ(ctx.session.state, StateReceived);
        EXPECT_EQ(view.toolbar, ToolbarRowFor(StateReceived));
        EXPECT_TRUE(view.toolbar[1]) << "Update stays enabled";
        EXPECT_EQ(view.systemTime, QStringLiteral("15/12/2026 12:00:00"));
        EXPECT_EQ(view.receivedTime, QStringLiteral("15/12/2026 12:00:01"));
    }

    FakeClockSetter setter;
};

struct Accepted {
    const char *name;
    QDateTime markerUtc;
    MonoTime elapsed;
    QDateTime expectedUtc;
};

void PrintTo(const Accepted &c, std::ostream *os)
{
    *os << c.name;
}

class UpdateAccepted : public Update, public ::testing::WithParamInterface<Accepted> {};

TEST_P(UpdateAccepted, SetsTheMarkersInstantPlusTheElapsedTimeInOneValueAndEndsIn99)
{
    const Accepted &c = GetParam();
    Received(c.markerUtc, 7s, c.elapsed);

    const ClockSetResult result = SetSystemClock(ctx, FiveHoursWest);

    EXPECT_TRUE(result.ok());
    ASSERT_EQ(setter.calls.size(), 1);
    EXPECT_EQ(setter.calls[0], c.expectedUtc) << setter.calls[0].toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(result.utc, c.expectedUtc) << "the instant is reported as it was set";
    EXPECT_TRUE(view.questions.isEmpty()) << "the zones agree";
    EXPECT_EQ(ctx.session.state, StateClockSet);
    EXPECT_EQ(view.toolbar, ToolbarRowFor(StateClockSet));
    EXPECT_FALSE(view.toolbar[1]) << "Update stays disabled until the next good session";
    EXPECT_TRUE(view.toolbar[0]) << "Dial is enabled at once";
    EXPECT_TRUE(view.systemTime.isEmpty());
    EXPECT_TRUE(view.receivedTime.isEmpty());
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_TRUE(ctx.clockTickTimer.isActive()) << "the clock tick goes on";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAccepted,
    ::testing::Values(Accepted{"AtOnce", Utc(2026, 12, 15, 17, 0, 0), 0ms, Utc(2026, 12, 15, 17, 0, 0)},
                      Accepted{"FractionOfASecondKept", Utc(2026, 12, 15, 17, 0, 0), 2345ms,
                               Utc(2026, 12, 15, 17, 0, 2, 345)},
                      Accepted{"AcrossMidnightDateAndTimeTogether", Utc(2026, 12, 16, 4, 59, 59), 1234ms,
                               Utc(2026, 12, 16, 5, 0, 0, 234)},
                      Accepted{"AcrossTheYear", Utc(2027, 1, 1, 4, 59, 58, 500), 1500ms,
                               Utc(2027, 1, 1, 5, 0, 0)},
                      Accepted{"RoundedToTheMillisecond", Utc(2026, 6, 1, 13, 30, 0),
                               std::chrono::microseconds(90'999'600), Utc(2026, 6, 1, 13, 31, 31)},
                      Accepted{"LongAfterTheSessionUpToTheAgeLimit", Utc(2026, 3, 1, 3, 0, 0),
                               kMostReceivedAge, Utc(2026, 3, 1, 3, 10, 0)}),
    [](const auto &info) { return std::string(info.param.name); });

// A suspend is elapsed time that passes while nothing runs: the received
// time ages by it, and past the age limit it is no longer set.
struct TooOld {
    const char *name;
    MonoTime elapsed;
    const char *age;
};

void PrintTo(const TooOld &c, std::ostream *os)
{
    *os << c.name;
}

class UpdateTooOld : public Update, public ::testing::WithParamInterface<TooOld> {};

TEST_P(UpdateTooOld, SaysHowOldSetsNothingAndLeavesDialNext)
{
    Received(Utc(2026, 12, 15, 17, 0, 0), 7s, GetParam().elapsed);
    ctx.devices.view.setCallSummaryText(QStringLiteral("Clock is 0.213 s slow; line calibrated"));

    const ClockSetResult result = SetSystemClock(ctx, FiveHoursWest);

    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.outcome, ClockSetOutcome::Stale);
    EXPECT_TRUE(setter.calls.isEmpty());
    EXPECT_TRUE(setter.order.isEmpty());
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_EQ(view.messages[0],
              QStringLiteral(
                  "The clock was not set. The received time is %1 old; it is set only within 10 min "
                  "of its call, as the computer's own timing drifts from it meanwhile. Press Dial to "
                  "receive the time again.")
                  .arg(QLatin1String(GetParam().age)));
    EXPECT_EQ(ctx.session.state, StateStart);
    EXPECT_EQ(view.toolbar, ToolbarRowFor(StateStart));
    EXPECT_TRUE(view.toolbar[0]) << "Dial is next";
    EXPECT_FALSE(view.toolbar[1]) << "Update has nothing left to set";
    EXPECT_TRUE(view.receivedTime.isEmpty());
    EXPECT_TRUE(view.callSummary.isEmpty());

    // Pressed again, it still sets nothing.
    SetSystemClock(ctx, FiveHoursWest);
    EXPECT_TRUE(setter.calls.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ages, UpdateTooOld,
                         ::testing::Values(TooOld{"JustPastTheLimit", kMostReceivedAge + 1ms, "10 min"},
                                           TooOld{"SuspendedForAnHour", 1h + 42s, "1 h"},
                                           TooOld{"SuspendedOverAWeekend", 62h + 5min, "2 d 14 h"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The age is checked again after each question, before anything is turned
// off or set: a question left open past the limit sets nothing.
TEST_F(Update, AQuestionAnsweredPastTheAgeLimitTurnsNothingOffAndSetsNothing)
{
    struct Case {
        const char *name;
        const char *systemZone;
        bool automaticSync;
    };
    for (const Case &c : {Case{"zone question", "Europe/Berlin", false},
                          Case{"automatic sync question", "America/New_York", true}}) {
        SCOPED_TRACE(c.name);
        setter.order.clear();
        view.messages.clear();
        ctx.session.state = StateReceived;
        ctx.session.received.markerUtc = Utc(2026, 12, 15, 17, 0, 0);
        ctx.session.received.markerArrival = time.monotonic();
        time.advance(kMostReceivedAge - 1min);
        setter.automaticSync = c.automaticSync;
        view.onQuestion = [this](Question) {
            time.advance(2min);
            return true;
        };

        EXPECT_EQ(SetSystemClock(ctx, ZoneRules(c.systemZone)).outcome, ClockSetOutcome::Stale);

        EXPECT_TRUE(setter.order.isEmpty()) << setter.order.join(u',').toStdString();
        EXPECT_EQ(setter.automaticSync, c.automaticSync);
        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_TRUE(view.messages[0].contains(QStringLiteral("is 11 min old")))
            << view.messages[0].toStdString();
        EXPECT_EQ(ctx.session.state, StateStart);
    }
}

// The line under New Date spoke of the clock as the call found it; once set,
// it says so, with how far the clock was from the service when it was set
// and the call's bound as it had aged by then: at the drift the record
// measured, else at a common crystal's 100 ppm.
TEST_F(Update, TheLineUnderNewDateSaysTheClockWasSetAndHowFarItWas)
{
    const struct {
        const char *name;
        QDateTime markerUtc; // arrives 7 s after the system clock's 17:04:00
        bool calibrated;
        double boundMs;                 // the call's
        MonoTime age;                   // when Update sets it
        std::optional<double> driftPpm; // the record's
        const char *summary;
    } cases[] = {
        // 2.17 + 0.3 ms
        {"fast", Utc(2026, 12, 15, 17, 4, 6, 500), true, 2.17, 3s, std::nullopt,
         "Clock set; it was 0.500 s fast, \u00b1 3 ms; line calibrated"},
        // 150.67 + 180 s × 5 ppm = 151.57 ms
        {"slow", Utc(2026, 12, 15, 17, 4, 9, 213), false, 150.67, 3min, -5.0,
         "Clock set; it was 2.213 s slow, \u00b1 152 ms; line not calibrated"},
        // 2.17 + 180 s × 100 ppm = 20.17 ms
        {"aged, drift not known", Utc(2026, 12, 15, 17, 4, 6, 500), true, 2.17, 3min, std::nullopt,
         "Clock set; it was 0.500 s fast, \u00b1 21 ms; line calibrated"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClockSetter fake;
        ContextRig rig(fake);
        rig.ctx.session.state = StateReceived;
        rig.time.advance(7s);
        rig.ctx.session.received.markerUtc = c.markerUtc;
        rig.ctx.session.received.markerArrival = rig.time.monotonic();
        rig.ctx.session.received.calibrated = c.calibrated;
        rig.ctx.session.received.uncertaintyMs = c.boundMs;
        rig.ctx.session.clockDriftPpm = c.driftPpm;
        rig.view.setCallSummaryText(QStringLiteral("Clock is 0.500 s fast, \u00b1 3 ms; line calibrated"));
        rig.time.advance(c.age); // the clock drifts on together with the service's time

        ASSERT_TRUE(SetSystemClock(rig.ctx, FiveHoursWest).ok());

        EXPECT_EQ(rig.view.callSummary, QString::fromUtf8(c.summary));
    }
}

TEST_F(Update, ASummerTimeInTheSettingsZoneSetsTheMarkersUtc)
{
    // New Date shows 23:59:59 in a zone one hour east with daylight saving;
    // the clock is set to the UTC the marker named, two hours earlier.
    ctx.timeSettings.zoneOffset = 1;
    ctx.timeSettings.daylightSaving = 1;
    Received(Utc(2026, 7, 15, 21, 59, 59), 7s, 0s);
    SetSystemClock(ctx, [](qint64) { return 2 * 3600; });
    ASSERT_EQ(setter.calls.size(), 1);
    EXPECT_EQ(setter.calls[0], Utc(2026, 7, 15, 21, 59, 59));
    EXPECT_EQ(ctx.session.state, StateClockSet);
}

TEST_F(Update, WhileTheClockIsBeingSetOnlyHelpIsEnabled)
{
    Received(Utc(2026, 12, 15, 17, 0, 0), 7s, 1s);
    QList<ToolbarRow> toolbarAtCalls;
    setter.onSet = [&] { toolbarAtCalls << view.toolbar; };
    SetSystemClock(ctx, FiveHoursWest);
    ASSERT_EQ(toolbarAtCalls.size(), 1);
    EXPECT_EQ(toolbarAtCalls[0], kSettingClockRow);
    EXPECT_FALSE(kSettingClockRow[0] || kSettingClockRow[1] || kSettingClockRow[3] || kSettingClockRow[5])
        << "Dial, Update, Options and Exit wait for the answer";
    EXPECT_EQ(view.toolbar, ToolbarRowFor(StateClockSet));
}

// The settings' zone and daylight hour against this computer's zone: the
// question, and the instant set, which is the service's whatever the zones.
struct ZoneCase {
    const char *name;
    int zoneHours;
    int daylight;
    const char *systemZone;
    QDateTime markerUtc;
    const char *question; // nullptr: the zones agree, nothing is asked
};

void PrintTo(const ZoneCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpdateZones : public Update, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(UpdateZones, AsksWhenTheClockWillNotShowNewDatesTimeAndSetsTheServicesInstant)
{
    const ZoneCase &c = GetParam();
    ctx.timeSettings.zoneOffset = qint16(c.zoneHours);
    ctx.timeSettings.daylightSaving = qint16(c.daylight);
    Received(c.markerUtc, 7s, 0ms);
    view.answer = true;

    SetSystemClock(ctx, ZoneRules(c.systemZone));

    if (c.question) {
        ASSERT_EQ(view.questions.size(), 1);
        EXPECT_EQ(view.questions[0], QString::fromUtf8(c.question));
        EXPECT_EQ(view.questionKinds[0], Question::ZoneDiffers);
    } else {
        EXPECT_TRUE(view.questions.isEmpty()) << view.questions.value(0).toStdString();
    }
    ASSERT_EQ(setter.calls.size(), 1);
    EXPECT_EQ(setter.calls[0], c.markerUtc);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, UpdateZones,
    ::testing::Values(
        ZoneCase{
            "BuiltInZoneOnAComputerInEurope", -5, 0, "Europe/Berlin", Utc(2026, 12, 15, 17, 4, 30),
            "Options → Time gives UTC−05:00, this computer is on UTC+01:00. The clock will be set to the "
            "service's time; it will show 18:04 here, not the 12:04 in New Date. Set the clock?"},
        ZoneCase{"SameZoneInWinter", -5, 0, "America/New_York", Utc(2026, 12, 15, 17, 4, 30), nullptr},
        ZoneCase{"SameZoneWithTheDaylightHourInSummer", -5, 1, "America/New_York", Utc(2026, 7, 1, 12, 0, 0),
                 nullptr},
        ZoneCase{
            "DaylightHourNotTickedInSummer", -5, 0, "America/New_York", Utc(2026, 7, 1, 12, 0, 0),
            "Options → Time gives UTC−05:00, this computer is on UTC−04:00. The clock will be set to the "
            "service's time; it will show 08:00 here, not the 07:00 in New Date. Set the clock?"},
        // Summer time starts at 07:00 UTC: the offset of the instant counts,
        // not the offset of the hour before or after it.
        ZoneCase{"JustBeforeSummerTimeStarts", -5, 0, "America/New_York", Utc(2026, 3, 8, 6, 59, 59, 999),
                 nullptr},
        ZoneCase{
            "JustAfterSummerTimeStarts", -5, 0, "America/New_York", Utc(2026, 3, 8, 7, 0, 0),
            "Options → Time gives UTC−05:00, this computer is on UTC−04:00. The clock will be set to the "
            "service's time; it will show 03:00 here, not the 02:00 in New Date. Set the clock?"},
        // Summer time ends at 01:00 UTC in Europe.
        ZoneCase{"JustBeforeSummerTimeEnds", 1, 1, "Europe/Berlin", Utc(2026, 10, 25, 0, 59, 0), nullptr},
        ZoneCase{
            "JustAfterSummerTimeEnds", 1, 1, "Europe/Berlin", Utc(2026, 10, 25, 1, 0, 0),
            "Options → Time gives UTC+02:00, this computer is on UTC+01:00. The clock will be set to the "
            "service's time; it will show 02:00 here, not the 03:00 in New Date. Set the clock?"},
        ZoneCase{
            "HalfHourZone", 5, 0, "Asia/Kolkata", Utc(2026, 12, 15, 17, 4, 30),
            "Options → Time gives UTC+05:00, this computer is on UTC+05:30. The clock will be set to the "
            "service's time; it will show 22:34 here, not the 22:04 in New Date. Set the clock?"},
        ZoneCase{"UtcOnBoth", 0, 0, "UTC", Utc(2026, 12, 31, 23, 59, 59, 999), nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Update, ZoneQuestionNoLeavesEverythingAndYesSetsTheInstantOfTheAnswer)
{
    Received(Utc(2026, 12, 15, 17, 4, 30), 7s, 500ms);

    view.answer = false;
    const ClockSetResult no = SetSystemClock(ctx, ZoneRules("Europe/Berlin"));
    EXPECT_FALSE(no.ok());
    EXPECT_EQ(no.outcome, ClockSetOutcome::Declined);
    EXPECT_TRUE(view.messages.isEmpty()) << "a No needs no message";
    ExpectNothingChanged();

    // The user reads the question for a while before Yes.
    view.onQuestion = [this](Question) {
        time.advance(4s);
        return true;
    };
    EXPECT_TRUE(SetSystemClock(ctx, ZoneRules("Europe/Berlin")).ok());
    ASSERT_EQ(setter.calls.size(), 1);
    EXPECT_EQ(setter.calls[0], Utc(2026, 12, 15, 17, 4, 34, 500));
    EXPECT_EQ(ctx.session.state, StateClockSet);
}

TEST_F(Update, AutomaticSyncOnAsksAndNoLeavesEverything)
{
    Received(Utc(2026, 12, 15, 17, 0, 0), 7s, 1s);
    setter.automaticSync = true;
    view.answer = false;

    const ClockSetResult result = SetSystemClock(ctx, FiveHoursWest);

    ASSERT_EQ(view.questions.size(), 1);
    EXPECT_EQ(view.questions[0],
              QStringLiteral("Automatic time synchronisation is on and would undo this change. "
                             "Turn it off and set the clock?"));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.outcome, ClockSetOutcome::Declined);
    EXPECT_FALSE(result.reason.isEmpty()) << "the console reports why";
    EXPECT_TRUE(setter.order.isEmpty()) << "nothing was turned off or set";
    EXPECT_TRUE(setter.automaticSync);
    EXPECT_TRUE(view.messages.isEmpty());
    ExpectNothingChanged();
}

TEST_F(Update, AutomaticSyncOnYesTurnsItOffThenSets)
{
    Received(Utc(2026, 12, 15, 17, 0, 0), 7s, 1s);
    setter.automaticSync = true;
    view.answer = true;

    EXPECT_TRUE(SetSystemClock(ctx, FiveHoursWest).ok());

    EXPECT_EQ(setter.order, (QStringList{QStringLiteral("turn off"), QStringLiteral("set")}));
    EXPECT_EQ(setter.calls.value(0), Utc(2026, 12, 15, 17, 0, 1));
    EXPECT_EQ(ctx.session.state, StateClockSet);
}

TEST_F(Update, AutomaticSyncThatCannotBeTurnedOffSaysWhyAndSetsNothing)
{
    Received(Utc(2026, 12, 15, 17, 0, 0), 7s, 1s);
    setter.automaticSync = true;
    setter.turnOffAnswer = {ClockSetOutcome::Refused,
                            QStringLiteral(
                                "Authorization to turn off automatic time synchronisation was refused.")};
    view.answer = true;

    EXPECT_FALSE(SetSystemClock(ctx, FiveHoursWest).ok());

    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_EQ(view.messages[0],
              QStringLiteral("The clock was not set. Authorization to turn off automatic time "
                             "synchronisation was refused."));
    ExpectNothingChanged();
}

struct Refused {
    const char *name;
    QString reason;
};

void PrintTo(const Refused &c, std::ostream *os)
{
    *os << c.name;
}

class UpdateRefused : public Update, public ::testing::WithParamInterface<Refused> {};

TEST_P(UpdateRefused, SaysWhyAndKeepsTheReceivedTimeReadyForAnotherTry)
{
    Received(Utc(2026, 12, 15, 17, 0, 0), 7s, 1500ms);
    setter.answer = {ClockSetOutcome::Refused, GetParam().reason};

    const ClockSetResult result = SetSystemClock(ctx, FiveHoursWest);

    EXPECT_FALSE(result.ok());
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_EQ(view.messages[0], QStringLiteral("The clock was not set. ") + GetParam().reason);
    EXPECT_EQ(ctx.session.state, StateReceived);
    EXPECT_TRUE(view.toolbar[1]) << "Update stays enabled";
    EXPECT_EQ(view.toolbar, ToolbarRowFor(StateReceived));
    EXPECT_EQ(view.systemTime, QStringLiteral("15/12/2026 12:00:00"));
    EXPECT_EQ(view.receivedTime, QStringLiteral("15/12/2026 12:00:01"));

    // The user removes the cause and presses Update again, a little later.
    setter.answer = {ClockSetOutcome::Set};
    time.advance(4s);
    EXPECT_TRUE(SetSystemClock(ctx, FiveHoursWest).ok());
    ASSERT_EQ(setter.calls.size(), 2);
    EXPECT_EQ(setter.calls[1], Utc(2026, 12, 15, 17, 0, 5, 500));
    EXPECT_EQ(ctx.session.state, StateClockSet);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, UpdateRefused,
    ::testing::Values(
        Refused{"AutomaticSync",
                QStringLiteral("Automatic time synchronization is on; turn it off in the "
                               "system's date and time settings first.")},
        Refused{"Authorization", QStringLiteral("Authorization to change the system time was refused.")},
        Refused{"NoRight", QStringLiteral("The program lacks the right to set the system clock.")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Update, WithoutAReceivedTimeOrASetterItSaysSoAndStays)
{
    struct Case {
        bool received;
        bool haveSetter;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.received ? "no setter" : "no received time");
        view.messages.clear();
        // The same session on devices without a setter.
        Context withoutSetter(Devices{port, time, time, noClockSetter, view});
        withoutSetter.session.state = ctx.session.state;
        withoutSetter.timeSettings = ctx.timeSettings;
        Context &used = c.haveSetter ? ctx : withoutSetter;
        used.session.received.markerUtc = c.received ? Utc(2026, 12, 15, 17, 0, 0) : QDateTime();
        used.session.received.markerArrival = c.received ? std::optional<MonoTime>(0s) : std::nullopt;
        used.session.received.decodedDateTime = QDateTime();

        EXPECT_FALSE(SetSystemClock(used, FiveHoursWest).ok());
        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_TRUE(view.messages[0].startsWith(QStringLiteral("The clock was not set. ")));
        EXPECT_EQ(used.session.state, StateReceived);
        EXPECT_TRUE(setter.calls.isEmpty());
    }
}

// An authorisation dialog that outlasts the setter's wait: the change may
// still land, so Dial and Update stay off until its answer, whatever the
// session does meanwhile; the answer then leaves the window as an immediate
// one would.
TEST_F(Update, AChangeLeftUnansweredKeepsDialAndUpdateOffUntilItsAnswer)
{
    const QString waitText = QStringLiteral("The system time service has not answered in 2 min; ...");
    const struct {
        const char *name;
        ClockSetResult late;
        SessionState state;
        const char *message; // nullptr: none
        const char *summary;
    } cases[] = {
        {"authorised late",
         {ClockSetOutcome::Set},
         StateClockSet,
         nullptr,
         "Clock set; it was 0.500 s fast, \u00b1 1 ms; line calibrated"},
        {"refused late",
         {ClockSetOutcome::Refused, QStringLiteral("Authorization to change the system time was refused.")},
         StateReceived,
         "The clock was not set. Authorization to change the system time was refused.",
         "Clock is 0.500 s fast, \u00b1 1 ms; line calibrated"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClockSetter fake;
        ContextRig rig(fake);
        rig.ctx.session.state = StateReceived;
        rig.time.advance(7s);
        rig.ctx.session.received.markerUtc = Utc(2026, 12, 15, 17, 4, 6, 500);
        rig.ctx.session.received.markerArrival = rig.time.monotonic();
        rig.ctx.session.received.calibrated = true;
        rig.view.setCallSummaryText(QStringLiteral("Clock is 0.500 s fast, \u00b1 1 ms; line calibrated"));
        fake.answer = {ClockSetOutcome::Pending, waitText};

        const ClockSetResult result = SetSystemClock(rig.ctx, FiveHoursWest);

        EXPECT_EQ(result.outcome, ClockSetOutcome::Pending);
        EXPECT_EQ(rig.view.messages, QStringList{waitText}) << "said once, without \"not set\"";
        EXPECT_TRUE(rig.ctx.session.clockChangePending);
        const ToolbarRow meanwhile{false, false, true, true, true, true};
        EXPECT_EQ(rig.view.toolbar, meanwhile);
        // A Hangup click or anything else that redraws the toolbar keeps them off.
        UpdateToolbar(rig.ctx.devices.view, rig.ctx.session);
        EXPECT_EQ(rig.view.toolbar, meanwhile);
        // Update reached all the same asks for no second change.
        rig.time.advance(1s);
        EXPECT_FALSE(SetSystemClock(rig.ctx, FiveHoursWest).ok());
        EXPECT_EQ(fake.calls.size(), 1);
        EXPECT_EQ(rig.view.toolbar, meanwhile);

        rig.view.messages.clear();
        fake.answerLate(c.late);

        EXPECT_FALSE(rig.ctx.session.clockChangePending);
        EXPECT_EQ(rig.ctx.session.state, c.state);
        EXPECT_EQ(rig.view.toolbar, ToolbarRowFor(c.state));
        EXPECT_EQ(rig.view.messages, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
        EXPECT_EQ(rig.view.callSummary, QString::fromUtf8(c.summary));
    }
}

// The same check under the system's own rules, given by TZ to a child
// process (this process's zone is left alone).
TEST(SystemZone, TheComputersOffsetIsTheSystemsAtThatInstant)
{
    struct Case {
        const char *tz;
        const char *utc;
        int zoneHours;
        int daylight;
        const char *expected;
    };
    const Case cases[] = {
        {"Europe/Berlin", "2026-12-15T17:04:30.000Z", -5, 0,
         "Options → Time gives UTC−05:00, this computer is on UTC+01:00. The clock will be set to the service's "
         "time; it will show 18:04 here, not the 12:04 in New Date."},
        {"Europe/Berlin", "2026-12-15T17:04:30.000Z", 1, 0, "same"},
        {"Europe/Berlin", "2026-03-29T00:59:59.999Z", 1, 0, "same"},
        {"Europe/Berlin", "2026-03-29T01:00:00.000Z", 1, 1, "same"},
        {"EST5EDT,M3.2.0,M11.1.0", "2026-11-01T05:59:59.000Z", -5, 1, "same"},
        {"EST5EDT,M3.2.0,M11.1.0", "2026-11-01T06:00:00.000Z", -5, 0, "same"},
        {"EST5EDT,M3.2.0,M11.1.0", "2026-11-01T06:00:00.000Z", -5, 1,
         "Options → Time gives UTC−04:00, this computer is on UTC−05:00. The clock will be set to the service's "
         "time; it will show 01:00 here, not the 02:00 in New Date."},
        {"UTC", "2026-12-31T23:59:59.999Z", 0, 0, "same"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.utc);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(c.tz));
        probe.setProcessEnvironment(env);
        probe.start(BinDir() + QStringLiteral("/clocksetter_probe"),
                    {QStringLiteral("zone-check"), QString::fromLatin1(c.utc), QString::number(c.zoneHours),
                     QString::number(c.daylight)});
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput().trimmed()), QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace tocksmith::test
