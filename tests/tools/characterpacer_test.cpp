// The far end of the simulated line, where each character takes its ten bit
// times: a byte is handed on no earlier than its stop bit is in, a chunk's
// marks go with its first byte, and nothing is lost or reordered when a
// chunk comes while the one before is still coming.
#include "characterpacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace tocksmith::sim {
namespace {

using namespace std::chrono_literals;

struct Piece {
    std::string bytes;
    bool marked;
    Nanos at;
};

struct PacerRig {
    EventLoop loop;
    std::vector<Piece> pieces;
    std::string delivered;
    std::size_t expected = 0;
    CharacterPacer pacer{loop, [this](const LinePacket &p) {
                             pieces.push_back({p.bytes, p.marks.has_value(), ClockNow(CLOCK_MONOTONIC)});
                             delivered += p.bytes;
                             if (delivered.size() >= expected)
                                 loop.quit(0);
                         }};
    Timer watchdog{loop, CLOCK_MONOTONIC, [this] { loop.quit(1); }};

    int runFor(Nanos limit)
    {
        watchdog.startIn(limit);
        return loop.run();
    }
};

const auto kMarked = std::chrono::sys_seconds(1'800'000'000s);

TEST(CharacterPacer, HandsEachByteOnOnceItsLastBitIsIn)
{
    PacerRig rig;
    constexpr Nanos kCharacter = 8'333'333ns; // 1200 bit/s
    rig.pacer.setCharacterTime(kCharacter);
    rig.expected = 3;
    const Nanos start = ClockNow(CLOCK_MONOTONIC);
    rig.pacer.take(LinePacket{"\r\n*", {}, kMarked});
    EXPECT_EQ(rig.delivered, ""); // not even the first byte yet
    ASSERT_EQ(rig.runFor(2s), 0);

    EXPECT_EQ(rig.delivered, "\r\n*");
    Nanos bytesIn{0};
    for (std::size_t i = 0; i < rig.pieces.size(); ++i) {
        bytesIn += Nanos(kCharacter * Nanos::rep(rig.pieces[i].bytes.size()));
        EXPECT_GE(rig.pieces[i].at - start, bytesIn) << i;
        EXPECT_EQ(rig.pieces[i].marked, i == 0) << "the mark goes with the first byte";
    }
}

TEST(CharacterPacer, AChunkThatComesEarlyTakesTheRestOfTheOneBeforeAheadOfItself)
{
    PacerRig rig;
    rig.pacer.setCharacterTime(5ms);
    rig.expected = 12;
    rig.pacer.take(LinePacket{"0123456789", {}, {}});
    rig.pacer.take(LinePacket{"\n*", {}, kMarked});
    ASSERT_EQ(rig.runFor(2s), 0);
    EXPECT_EQ(rig.delivered, "0123456789\n*");
    ASSERT_GE(rig.pieces.size(), 2u);
    EXPECT_EQ(rig.pieces.front().bytes, "0123456789");
    EXPECT_FALSE(rig.pieces.front().marked);
}

TEST(CharacterPacer, WithoutPacingOrBytesAChunkGoesAtOnce)
{
    PacerRig rig;
    rig.pacer.take(LinePacket{"line\r\n", {}, {}});
    EXPECT_EQ(rig.delivered, "line\r\n");
    rig.pacer.setCharacterTime(5ms);
    rig.pacer.take(LinePacket{"", {}, kMarked}); // a marker the line lost
    ASSERT_EQ(rig.pieces.size(), 2u);
    EXPECT_TRUE(rig.pieces.back().marked);
}

TEST(CharacterPacer, TheEndOfACallLosesWhatIsStillComing)
{
    PacerRig rig;
    rig.pacer.setCharacterTime(5ms);
    rig.expected = 1;
    rig.pacer.take(LinePacket{"lost", {}, {}});
    rig.pacer.clear();
    EXPECT_EQ(rig.runFor(100ms), 1); // only the watchdog ends the loop
    EXPECT_EQ(rig.delivered, "");
}

} // namespace
} // namespace tocksmith::sim
