// The real event pump: a wait sleeps until an event or its deadline.
#include "qteventpump.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

using namespace std::chrono_literals;

TEST(QtEventPump, WaitReturnsAtItsDeadlineOrOnAnEvent)
{
    QtClock clock;
    QtEventPump pump(clock);
    // A deadline already passed: no sleep.
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    pump.waitForEvents(clock.monotonic() - 1s);
    EXPECT_TRUE(ran);

    // An event ends the sleep: a pump that slept to this deadline would run
    // past the test's time limit.
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    const MonoTime far = clock.monotonic() + 600s;
    while (!fired)
        pump.waitForEvents(far);
    EXPECT_TRUE(fired);
}

TEST(QtEventPump, AQuietWaitSleepsToItsDeadlineInAFewPasses)
{
    QtClock clock;
    QtEventPump pump(clock);
    QCoreApplication::processEvents();
    // A wake-up armed wrong (too early, or not at all) shows as a pass that
    // returns before the deadline again and again, or as one that never
    // returns within the test's limit.
    const MonoTime deadline = clock.monotonic() + 200ms;
    int passes = 0;
    while (clock.monotonic() < deadline) {
        pump.waitForEvents(deadline);
        ++passes;
    }
    EXPECT_LE(passes, 5);
}

} // namespace
} // namespace tocksmith
