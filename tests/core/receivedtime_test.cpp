// A received time ages from its marker on the elapsed clock, allowing for
// the leap second its line announced; Update and the clock tick read it so.
#include "clocktick.h"
#include "contextrig.h"
#include "receivedtime.h"
#include "sessionstate.h"
#include "setsystemclock.h"

#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;

// A time received before an inserted leap second and read after it is one
// second less than plain addition gives: the system clock repeats 23:59:59.
TEST(ReceivedTime, AgesAcrossALeapSecondAsTheSystemClockDoes)
{
    const struct {
        const char *name;
        std::optional<ReceivedTime::PendingLeap> leap;
        MonoTime after;
        QTime shown; // on 31 December 2016 or 1 January 2017
    } cases[] = {
        {"no leap second", std::nullopt, 3s, QTime(0, 0, 1)},
        {"before the inserted second",
         ReceivedTime::PendingLeap{ToUtcTime(QDateTime(QDate(2017, 1, 1), QTime(0, 0), Qt::UTC)), true}, 1s,
         QTime(23, 59, 59)},
        {"during it",
         ReceivedTime::PendingLeap{ToUtcTime(QDateTime(QDate(2017, 1, 1), QTime(0, 0), Qt::UTC)), true}, 2s,
         QTime(23, 59, 59)},
        {"after it",
         ReceivedTime::PendingLeap{ToUtcTime(QDateTime(QDate(2017, 1, 1), QTime(0, 0), Qt::UTC)), true}, 3s,
         QTime(0, 0, 0)},
        {"after a deleted second",
         ReceivedTime::PendingLeap{ToUtcTime(QDateTime(QDate(2017, 1, 1), QTime(0, 0), Qt::UTC)), false}, 1s,
         QTime(0, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig rig;
        rig.time.advance(10s);
        ReceivedTime &received = rig.ctx.receivedTime;
        received.markerUtc = QDateTime(QDate(2016, 12, 31), QTime(23, 59, 58), Qt::UTC);
        received.decodedDateTime = received.markerUtc;
        received.markerArrival = rig.time.monotonic();
        received.pendingLeap = c.leap;
        rig.ctx.sessionState = StateReceived;
        rig.time.advance(c.after);

        EXPECT_EQ(ReceivedUtc(rig.ctx).time(), c.shown);
        ClockTick(rig.ctx);
        EXPECT_EQ(rig.ctx.timeSettings.newDateTime.time(), c.shown);
    }
}

} // namespace
} // namespace tocksmith::test
