// Window placement: the rounding of the centre offset, and where a real
// window ends up on the (offscreen) screen.
#include "centrewindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

struct OffsetCase {
    int screen;
    int window;
    int expected;
};

void PrintTo(const OffsetCase &c, std::ostream *os)
{
    *os << c.screen << " - " << c.window;
}

class CentreOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(CentreOffsetTest, HalvesGoToTheEvenNeighbour)
{
    const OffsetCase c = GetParam();
    EXPECT_EQ(CentreOffset(c.screen, c.window), c.expected) << c.screen << " - " << c.window;
}

INSTANTIATE_TEST_SUITE_P(Rounding, CentreOffsetTest,
                         ::testing::Values(OffsetCase{5055, 5040, 8},  // 7.5
                                           OffsetCase{5085, 5040, 22}, // 22.5
                                           OffsetCase{5070, 5040, 15}, OffsetCase{5040, 5040, 0},
                                           OffsetCase{15360, 5040, 5160}, // a 1024-pixel screen
                                           OffsetCase{11520, 5055, 3232}, // 3232.5
                                           OffsetCase{5040, 5055, -8},    // window larger than the screen
                                           OffsetCase{5040, 5085, -22}, OffsetCase{9000, 12000, -1500},
                                           OffsetCase{115200, 5040,
                                                      32767}, // beyond 16 bits: clamped, not wrapped
                                           OffsetCase{0, 100000, -32768}));

TEST(CentreWindowTest, PlacesTheWindowAtTheScreensCentre)
{
    QWidget window;
    window.resize(Px(5040), Px(2550));
    CentreWindow(&window);

    const QRect screen = window.screen()->geometry();
    const int top = CentreOffset(screen.height() * 15, 2550);
    const int left = CentreOffset(screen.width() * 15, 5040);
    EXPECT_EQ(window.pos(), QPoint(screen.left() + Px(left), screen.top() + Px(top)));
}

TEST(TwipsTest, FifteenTwipsMakeOnePixel)
{
    EXPECT_EQ(TwipsRect(495, 1335, 1095, 255), QRect(33, 89, 73, 17));
    EXPECT_EQ(Px(-15), -1);
    EXPECT_EQ(Px(7), 0);
    EXPECT_EQ(Px(8), 1);
}

} // namespace
} // namespace tocksmith
