// The one-second clock tick: what the two labels show by session code, the
// date alone at midnight, and a received time that keeps to the monotonic
// clock however late the ticks come.
#include "clocktick.h"
#include "contextrig.h"
#include "datetext.h"

#include <gtest/gtest.h>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

struct TickRig : ContextRig {
    explicit TickRig(QDateTime decoded)
    {
        ctx.session.received.decodedDateTime = decoded;
        ctx.session.received.markerArrival = time.monotonic();
        ctx.session.state = StateReceived;
    }
};

// The received time New Date shows at this moment.
QDateTime Shown(TickRig &rig)
{
    return ReceivedLocalTime(rig.ctx.session.received, rig.time.monotonic());
}

QDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Between StateRunning and StateFailed, not at either.
TEST(ClockTick, ShowsTheReceivedTimeOnlyBetweenTenAndThirtyFive)
{
    const struct {
        SessionState code;
        bool shown;
    } cases[] = {{StateStart, false},   {StateRunning, false},   {StateHangingUp, true},
                 {StateReceived, true}, {StateUserHangup, true}, {StateFailed, false},
                 {StateClockSet, false}};
    for (const auto &c : cases) {
        TickRig rig(At(2026, 12, 15, 12, 4, 0));
        rig.ctx.session.state = c.code;
        rig.view.receivedTime = "old";
        rig.time.advance(1s);
        ClockTick(rig.ctx);
        EXPECT_EQ(Shown(rig), At(2026, 12, 15, 12, 4, 1)) << c.code;
        EXPECT_EQ(rig.view.receivedTime, c.shown ? GeneralDateText(At(2026, 12, 15, 12, 4, 1)) : QString())
            << c.code;
        const QDateTime system = rig.time.systemUtc().toLocalTime();
        EXPECT_EQ(rig.view.systemTime, ShortDateText(system.date()) + ' ' + LongTimeText(system.time()))
            << c.code;
    }
}

// While the time waits for Update, the line under New Date tells the bound
// it has aged to: the drift the record measured, else 100 ppm. Once set, or
// before the time is in, the tick leaves the line alone.
TEST(ClockTick, TheLineUnderNewDateTellsTheBoundTheTimeHasAgedTo)
{
    const struct {
        const char *name;
        SessionState state;
        std::optional<double> driftPpm;
        const char *summary;
    } cases[] = {
        // 2.17 ms + 60 s × 100 ppm = 8.17 ms
        {"drift not known", StateReceived, std::nullopt,
         "Clock is 0.213 s fast, \u00b1 9 ms; line calibrated"},
        // 2.17 ms + 60 s × 10 ppm = 2.77 ms
        {"the record's drift", StateReceived, -10.0, "Clock is 0.213 s fast, \u00b1 3 ms; line calibrated"},
        {"set", StateClockSet, std::nullopt, "as it was"},
        {"hanging up", StateHangingUp, std::nullopt, "as it was"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TickRig rig(At(2026, 12, 15, 12, 4, 0));
        rig.ctx.session.state = c.state;
        rig.ctx.session.received.offsetSeconds = -0.2134;
        rig.ctx.session.received.calibrated = true;
        rig.ctx.session.received.uncertaintyMs = 2.17;
        rig.ctx.session.clockDriftPpm = c.driftPpm;
        rig.view.callSummary = "as it was";
        rig.time.advance(60s);
        ClockTick(rig.ctx);
        EXPECT_EQ(rig.view.callSummary, QString::fromUtf8(c.summary));
    }
}

TEST(ClockTick, MidnightShowsTheDateAlone)
{
    TickRig rig(At(2026, 12, 31, 23, 59, 59));
    rig.time.advance(1s);
    ClockTick(rig.ctx);
    EXPECT_EQ(Shown(rig), At(2027, 1, 1, 0, 0, 0));
    EXPECT_EQ(rig.view.receivedTime, ShortDateText(QDate(2027, 1, 1)));
    rig.time.advance(1s);
    ClockTick(rig.ctx);
    EXPECT_EQ(rig.view.receivedTime, ShortDateText(QDate(2027, 1, 1)) + ' ' + LongTimeText(QTime(0, 0, 1)));
}

TEST(ClockTick, LateTicksDoNotDrift)
{
    TickRig rig(At(2026, 2, 28, 23, 59, 58));
    // Ticks due each second after the marker, some of them late (a modal
    // message, a busy machine), one of them a little early.
    const struct {
        MonoTime at;
        QDateTime shown;
    } ticks[] = {
        {1s, At(2026, 2, 28, 23, 59, 59)},   {2700ms, At(2026, 3, 1, 0, 0, 0)},
        {3s, At(2026, 3, 1, 0, 0, 1)},       {10400ms, At(2026, 3, 1, 0, 0, 8)},
        {11998ms, At(2026, 3, 1, 0, 0, 10)},
    };
    for (const auto &tick : ticks) {
        rig.time.advance(tick.at - rig.time.monotonic());
        ClockTick(rig.ctx);
        EXPECT_EQ(Shown(rig), tick.shown);
    }
}

TEST(ClockTick, TicksArePhasedToTheMarker)
{
    // The next tick is due at the next whole second after the marker's arrival.
    const struct {
        MonoTime sinceMarker;
        int interval;
    } cases[] = {{0ms, 1000}, {300ms, 700}, {2700ms, 300}, {999ms, 1001}, {3001ms, 999}};
    for (const auto &c : cases) {
        TickRig rig(At(2026, 12, 15, 12, 4, 0));
        rig.time.advance(c.sinceMarker);
        StartClockTick(rig.ctx);
        EXPECT_TRUE(rig.ctx.clockTickTimer.isActive());
        EXPECT_EQ(rig.ctx.clockTickTimer.interval(), c.interval) << c.sinceMarker.count();
        StopClockTick(rig.ctx);
        EXPECT_FALSE(rig.ctx.clockTickTimer.isActive());
    }
}

TEST(ClockTick, TheReceivedTimeRunsFromTheMarkersArrival)
{
    // However long the call took before its marker, the time runs from the
    // marker's arrival: five seconds after the rig started, one after it.
    TickRig rig(At(2026, 12, 15, 12, 4, 0));
    rig.time.advance(4s);
    rig.ctx.session.received.markerArrival = rig.time.monotonic();
    rig.time.advance(1s);
    ClockTick(rig.ctx);
    EXPECT_EQ(Shown(rig), At(2026, 12, 15, 12, 4, 1));
    EXPECT_EQ(rig.view.receivedTime, GeneralDateText(At(2026, 12, 15, 12, 4, 1)));
}

} // namespace
