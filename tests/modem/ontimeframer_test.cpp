#include "ontimeframer.h"

#include <gtest/gtest.h>

using namespace tocksmith;
using namespace std::chrono_literals;

namespace {

// A '*' right after "AB" is on time and echoed; any other '*' is just text.
class AbStarRule final : public OnTimeRule {
public:
    Verdict judge(QByteArrayView seen) const override
    {
        if (seen.endsWith("AB*"))
            return {true, '*'};
        return {};
    }
    int contextBytes() const override { return 2; }
};

Stamp At(std::chrono::milliseconds ms)
{
    return {ms, UtcTime(ms)};
}

TEST(OnTimeFramer, AnOnTimeByteEndsItsTextWhateverTheReadsAre)
{
    const AbStarRule rule;
    // One text split every way over reads: each byte alone, then whole.
    for (const qsizetype cut : {qsizetype(1), qsizetype(2), qsizetype(100)}) {
        OnTimeFramer framer;
        framer.setRule(&rule);
        const QByteArray input("x*AB*yyA*B*zAB*tail");
        QByteArray echoes;
        for (qsizetype i = 0; i < input.size(); i += cut)
            framer.feed(QByteArrayView(input).sliced(i, qMin(cut, input.size() - i)),
                        At(std::chrono::milliseconds(i)), [&](char c) {
                            echoes += c;
                            return true;
                        });
        std::optional<OnTimeText> first = framer.take();
        std::optional<OnTimeText> second = framer.take();
        ASSERT_TRUE(first && second) << cut;
        EXPECT_EQ(first->text, "x*AB*");
        EXPECT_EQ(second->text, "yyA*B*zAB*");
        EXPECT_EQ(first->echoed, '*');
        // The stamp is that of the read that held the on-time byte.
        EXPECT_EQ(first->arrival.elapsed, cut == 1 ? 4ms : cut == 2 ? 4ms : 0ms);
        EXPECT_FALSE(framer.take());
        EXPECT_EQ(echoes, "**");
    }
}

TEST(OnTimeFramer, AnEchoThePortCouldNotSendIsNotClaimed)
{
    const AbStarRule rule;
    OnTimeFramer framer;
    framer.setRule(&rule);
    framer.feed("AB*", At(1ms), [](char) { return false; });
    const std::optional<OnTimeText> text = framer.take();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->echoed, 0);
}

TEST(OnTimeFramer, ANewRuleOrClearDropsWhatWasNotTaken)
{
    const AbStarRule rule;
    OnTimeFramer framer;
    framer.setRule(&rule);
    framer.feed("AB*A", At(1ms));
    framer.setRule(&rule);
    framer.feed("B*", At(2ms));
    EXPECT_FALSE(framer.take()) << "the context before the new rule is gone too";
    framer.feed("AB*", At(3ms));
    framer.clear();
    EXPECT_FALSE(framer.hasText());
}

TEST(OnTimeFramer, AFloodKeepsOnlyTheLastBytesOfAText)
{
    const AbStarRule rule;
    OnTimeFramer framer;
    framer.setRule(&rule);
    framer.feed(QByteArray(3 * kOnTimeTextCap, 'n'), At(1ms));
    framer.feed("AB*", At(2ms));
    const std::optional<OnTimeText> text = framer.take();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text.size(), kOnTimeTextCap);
    EXPECT_TRUE(text->text.endsWith("nnAB*"));
}

} // namespace
