// The simulated telephone line on the simulator's own event loop: what goes
// in comes out whole and in order however the jitter falls, and a call's end
// loses what is still on the line.
#include "delayline.h"

#include <gtest/gtest.h>

namespace tocksmith::sim {
namespace {

using namespace std::chrono_literals;

struct LineRig {
    EventLoop loop;
    std::mt19937 random{3};
    std::string delivered;
    std::size_t expected = 0;
    DelayLine line{loop, random, [this](const LinePacket &p) {
                       delivered += p.bytes;
                       if (delivered.size() >= expected)
                           loop.quit(0);
                   }};
    // Gives up after a while rather than hanging the test.
    Timer watchdog{loop, CLOCK_MONOTONIC, [this] { loop.quit(1); }};

    int runFor(Nanos limit)
    {
        watchdog.startIn(limit);
        return loop.run();
    }
};

TEST(DelayLine, KeepsTheOrderWhateverTheJitter)
{
    LineRig rig;
    rig.line.configure(5ms, 5ms);
    std::string sent;
    for (int i = 0; i < 200; ++i) {
        const std::string chunk = std::to_string(i) + ',';
        sent += chunk;
        rig.line.send(LinePacket{chunk, {}, {}});
    }
    rig.expected = sent.size();
    EXPECT_EQ(rig.delivered, ""); // nothing before the delay
    EXPECT_EQ(rig.runFor(2s), 0);
    EXPECT_EQ(rig.delivered, sent);
    EXPECT_EQ(rig.line.inFlight(), 0u);
}

TEST(DelayLine, WithoutDelayHandsOnAtOnce)
{
    LineRig rig;
    rig.line.configure(0ms, 0ms);
    rig.line.send(LinePacket{"*", {}, {}});
    EXPECT_EQ(rig.delivered, "*");
}

TEST(DelayLine, TheEndOfACallLosesWhatIsOnTheLine)
{
    LineRig rig;
    rig.line.configure(20ms, 0ms);
    rig.line.send(LinePacket{"lost", {}, {}});
    rig.line.clear();
    rig.line.send(LinePacket{"kept", {}, {}});
    rig.expected = 4;
    EXPECT_EQ(rig.runFor(2s), 0);
    EXPECT_EQ(rig.delivered, "kept");
}

} // namespace
} // namespace tocksmith::sim
