// Update against a fake setter: the one value it sets (decoded time plus the
// monotonic time since the marker, as UTC), what the window shows after a
// set and after a refusal; and local-to-UTC around daylight-saving changes.
#include "fakeclocksetter.h"
#include "scriptedtime.h"
#include "recordingview.h"
#include "sessionstate.h"
#include "setsystemclock.h"

#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using std::chrono::milliseconds;

// A zone five hours west of UTC, without daylight saving.
int FiveHoursWest(qint64)
{
    return -5 * 3600;
}

QDateTime Wall(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

QDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

class Update : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx.view = &view;
        ctx.clock = &time;
        ctx.pump = &time;
        ctx.clockSetter = &setter;
        ctx.sessionState = StateReceived;
        view.setSystemTimeText(QStringLiteral("15/12/2026 12:00:00"));
        view.setReceivedTimeText(QStringLiteral("15/12/2026 12:00:01"));
        ctx.clockTickTimer.start(1000);
    }

    // A session decoded `decoded` when its marker arrived at monotonic
    // time `arrival`; Update is pressed `elapsed` later.
    void Received(const QDateTime &decoded, MonoTime arrival, MonoTime elapsed)
    {
        time.advance(arrival);
        ctx.receivedTime.decodedDateTime = decoded;
        ctx.receivedTime.markerArrival = arrival;
        ctx.timeSettings.newDateTime = decoded.addSecs(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
        time.advance(elapsed);
    }

    ScriptedTime time;
    RecordingView view;
    FakeClockSetter setter;
    Context ctx;
};

struct Accepted {
    const char *name;
    QDateTime decoded;
    MonoTime elapsed;
    QDateTime expectedUtc;
};

void PrintTo(const Accepted &c, std::ostream *os)
{
    *os << c.name;
}

class UpdateAccepted : public Update, public ::testing::WithParamInterface<Accepted> {};

TEST_P(UpdateAccepted, SetsTheDecodedTimePlusTheElapsedTimeInOneValueAndEndsIn99)
{
    const Accepted &c = GetParam();
    Received(c.decoded, 7s, c.elapsed);

    const ClockSetResult result = SetSystemClock(ctx, FiveHoursWest);

    EXPECT_TRUE(result.ok);
    ASSERT_EQ(setter.calls.size(), 1);
    EXPECT_EQ(setter.calls[0], c.expectedUtc) << setter.calls[0].toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(ctx.sessionState, StateClockSet);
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
    ::testing::Values(
        Accepted{"AtOnce", Wall(2026, 12, 15, 12, 0, 0), 0ms, Utc(2026, 12, 15, 17, 0, 0)},
        Accepted{"FractionOfASecondKept", Wall(2026, 12, 15, 12, 0, 0), 2345ms, Utc(2026, 12, 15, 17, 0, 2, 345)},
        Accepted{"AcrossMidnightDateAndTimeTogether", Wall(2026, 12, 15, 23, 59, 59), 1234ms,
                 Utc(2026, 12, 16, 5, 0, 0, 234)},
        Accepted{"AcrossTheYear", Wall(2026, 12, 31, 23, 59, 58, 500), 1500ms, Utc(2027, 1, 1, 5, 0, 0)},
        Accepted{"RoundedToTheMillisecond", Wall(2026, 6, 1, 8, 30, 0), std::chrono::microseconds(90'999'600),
                 Utc(2026, 6, 1, 13, 31, 31)},
        Accepted{"LongAfterTheSession", Wall(2026, 2, 28, 22, 0, 0), 3h + 1ms, Utc(2026, 3, 1, 6, 0, 0, 1)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Update, WithoutAMarkerTimeTheTickedReceivedTimeIsSet)
{
    ctx.timeSettings.newDateTime = Wall(2026, 12, 15, 23, 59, 59);
    SetSystemClock(ctx, FiveHoursWest);
    ASSERT_EQ(setter.calls.size(), 1);
    EXPECT_EQ(setter.calls[0], Utc(2026, 12, 16, 4, 59, 59));
    EXPECT_EQ(ctx.sessionState, StateClockSet);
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
    Received(Wall(2026, 12, 15, 12, 0, 0), 7s, 1500ms);
    setter.answer = {false, GetParam().reason};

    const ClockSetResult result = SetSystemClock(ctx, FiveHoursWest);

    EXPECT_FALSE(result.ok);
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_EQ(view.messages[0], QStringLiteral("The clock was not set. ") + GetParam().reason);
    EXPECT_EQ(ctx.sessionState, StateReceived);
    EXPECT_TRUE(view.toolbar[1]) << "Update stays enabled";
    EXPECT_EQ(view.toolbar, ToolbarRowFor(StateReceived));
    EXPECT_EQ(view.systemTime, QStringLiteral("15/12/2026 12:00:00"));
    EXPECT_EQ(view.receivedTime, QStringLiteral("15/12/2026 12:00:01"));

    // The user removes the cause and presses Update again, a little later.
    setter.answer = {true, {}};
    time.advance(4s);
    EXPECT_TRUE(SetSystemClock(ctx, FiveHoursWest).ok);
    ASSERT_EQ(setter.calls.size(), 2);
    EXPECT_EQ(setter.calls[1], Utc(2026, 12, 15, 17, 0, 5, 500));
    EXPECT_EQ(ctx.sessionState, StateClockSet);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, UpdateRefused,
    ::testing::Values(
        Refused{"AutomaticSync", QStringLiteral("Automatic time synchronization is on; turn it off in the "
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
        ctx.receivedTime.decodedDateTime = c.received ? Wall(2026, 12, 15, 12, 0, 0) : QDateTime();
        ctx.receivedTime.markerArrival = c.received ? std::optional<MonoTime>(0s) : std::nullopt;
        ctx.timeSettings.newDateTime = QDateTime();
        ctx.clockSetter = c.haveSetter ? &setter : nullptr;

        EXPECT_FALSE(SetSystemClock(ctx, FiveHoursWest).ok);
        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_TRUE(view.messages[0].startsWith(QStringLiteral("The clock was not set. ")));
        EXPECT_EQ(ctx.sessionState, StateReceived);
        EXPECT_TRUE(setter.calls.isEmpty());
    }
}

// Local wall-clock time to UTC under real zones' rules.
struct ZoneCase {
    const char *name;
    const char *zone;
    QDateTime wall;
    QDateTime nearUtc; // the system clock, which picks between repeated times
    QDateTime expectedUtc;
};

void PrintTo(const ZoneCase &c, std::ostream *os)
{
    *os << c.name;
}

class LocalToUtc : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(LocalToUtc, FollowsTheZonesRulesThroughDaylightSavingChanges)
{
    const ZoneCase &c = GetParam();
    const QTimeZone zone(c.zone);
    ASSERT_TRUE(zone.isValid()) << c.zone;
    const UtcOffsetAt offsetAt = [&](qint64 ms) {
        return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    };
    const QDateTime utc = WallTimeToUtc(c.wall, offsetAt, c.nearUtc);
    EXPECT_EQ(utc, c.expectedUtc) << utc.toString(Qt::ISODateWithMs).toStdString();
}

const QDateTime kNoHint;

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalToUtc,
    ::testing::Values(
        ZoneCase{"BerlinWinter", "Europe/Berlin", Wall(2026, 1, 15, 12, 0, 0, 250), kNoHint, Utc(2026, 1, 15, 11, 0, 0, 250)},
        ZoneCase{"BerlinSummer", "Europe/Berlin", Wall(2026, 7, 1, 12, 0, 0), kNoHint, Utc(2026, 7, 1, 10, 0, 0)},
        ZoneCase{"BerlinNewYear", "Europe/Berlin", Wall(2027, 1, 1, 0, 0, 0, 1), kNoHint, Utc(2026, 12, 31, 23, 0, 0, 1)},
        // 02:00-03:00 does not exist on the day summer time starts: the
        // offset before the change applies, so 02:30 is 03:30 summer time.
        ZoneCase{"BerlinSkippedHour", "Europe/Berlin", Wall(2026, 3, 29, 2, 30, 0), kNoHint, Utc(2026, 3, 29, 1, 30, 0)},
        ZoneCase{"BerlinJustAfterSkippedHour", "Europe/Berlin", Wall(2026, 3, 29, 3, 0, 0), kNoHint, Utc(2026, 3, 29, 1, 0, 0)},
        // 02:00-03:00 happens twice on the day summer time ends.
        ZoneCase{"BerlinRepeatedHourFirst", "Europe/Berlin", Wall(2026, 10, 25, 2, 30, 0), Utc(2026, 10, 25, 0, 31, 0),
                 Utc(2026, 10, 25, 0, 30, 0)},
        ZoneCase{"BerlinRepeatedHourSecond", "Europe/Berlin", Wall(2026, 10, 25, 2, 30, 0), Utc(2026, 10, 25, 1, 29, 0),
                 Utc(2026, 10, 25, 1, 30, 0)},
        ZoneCase{"NewYorkSkippedHour", "America/New_York", Wall(2026, 3, 8, 2, 30, 0), kNoHint, Utc(2026, 3, 8, 7, 30, 0)},
        ZoneCase{"NewYorkRepeatedHourFirst", "America/New_York", Wall(2026, 11, 1, 1, 30, 0), Utc(2026, 11, 1, 5, 25, 0),
                 Utc(2026, 11, 1, 5, 30, 0)},
        ZoneCase{"NewYorkRepeatedHourSecond", "America/New_York", Wall(2026, 11, 1, 1, 30, 0), Utc(2026, 11, 1, 6, 35, 0),
                 Utc(2026, 11, 1, 6, 30, 0)},
        // A half-hour change: 02:00-02:30 is skipped.
        ZoneCase{"LordHoweSkippedHalfHour", "Australia/Lord_Howe", Wall(2026, 10, 4, 2, 15, 0), kNoHint,
                 Utc(2026, 10, 3, 15, 45, 0)}),
    [](const auto &info) { return std::string(info.param.name); });

// The same choices when the rules are the system's own, given by TZ to a
// child process (this process's zone is left alone).
TEST(SystemLocalToUtc, UsesTheSystemsRulesForThatLocalTime)
{
    struct Case {
        const char *tz;
        const char *local;
        const char *nearUtc;
        const char *expectedUtc;
    };
    const Case cases[] = {
        {"Europe/Berlin", "2026-07-01T12:00:00.125", "2026-07-01T10:00:00.000Z", "2026-07-01T10:00:00.125Z"},
        {"Europe/Berlin", "2026-03-29T02:30:00.000", "2026-03-29T01:30:00.000Z", "2026-03-29T01:30:00.000Z"},
        {"Europe/Berlin", "2026-10-25T02:30:00.000", "2026-10-25T00:31:00.000Z", "2026-10-25T00:30:00.000Z"},
        {"Europe/Berlin", "2026-10-25T02:30:00.000", "2026-10-25T01:29:00.000Z", "2026-10-25T01:30:00.000Z"},
        {"EST5EDT,M3.2.0,M11.1.0", "2026-11-01T01:30:00.000", "2026-11-01T06:35:00.000Z", "2026-11-01T06:30:00.000Z"},
        {"UTC", "2026-12-31T23:59:59.999", "2026-12-31T23:59:59.000Z", "2026-12-31T23:59:59.999Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.local);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(c.tz));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(TOCKSMITH_BIN_DIR "/clocksetter_probe"),
                    {QStringLiteral("to-utc"), QString::fromLatin1(c.local), QString::fromLatin1(c.nearUtc)});
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_EQ(QString::fromLatin1(probe.readAllStandardOutput().trimmed()), QString::fromLatin1(c.expectedUtc));
    }
}

} // namespace
} // namespace tocksmith::test
