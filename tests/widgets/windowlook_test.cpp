// Where a second window goes beside the first, and the palette a window of
// fixed colour keeps on any desktop.
#include "windowlook.h"

#include <gtest/gtest.h>

namespace tocksmith {
namespace {

TEST(BesidePosition, RightWhenThereIsRoomElseLeftElseBelowElseAtTheEdge)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(720, 480);
    // clang-format off
    const struct {
        const char *name;
        QRect anchor;
        QPoint expected;
    } cases[] = {
        {"room on the right", QRect(600, 300, 340, 200), QPoint(948, 300)},
        {"the top kept on the screen", QRect(600, 900, 340, 170), QPoint(948, 600)},
        {"no room on the right", QRect(1300, 300, 340, 200), QPoint(572, 300)},
        {"no room either side", QRect(100, 100, 1700, 200), QPoint(100, 308)},
        {"no room anywhere", QRect(0, 0, 1920, 1080), QPoint(1200, 0)},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = BesidePosition(c.anchor, size, screen);
        EXPECT_EQ(at, c.expected);
        EXPECT_TRUE(screen.contains(QRect(at, size))) << "on the screen";
        if (c.anchor != screen) {
            EXPECT_FALSE(QRect(at, size).intersects(c.anchor)) << "beside, not over it";
        }
    }
}

// Dark or light, the desktop's palette gives the fixed grey the text
// colours that read on it.
TEST(FixedBackgroundPalette, TextReadsOnTheFixedColourOnAnyDesktop)
{
    QPalette dark(QColor(0x33, 0x33, 0x33));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    for (const QPalette &desktop : {QPalette(QColor(239, 239, 239)), dark}) {
        const QPalette fixed = FixedBackgroundPalette(kClassicGrey, desktop);
        EXPECT_EQ(fixed.color(QPalette::Window), kClassicGrey);
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::Link})
            EXPECT_GE(ContrastRatio(fixed.color(role), fixed.color(QPalette::Window)), 4.5) << role;
        EXPECT_GE(ContrastRatio(fixed.color(QPalette::Disabled, QPalette::WindowText), kClassicGrey), 1.8);
        EXPECT_EQ(fixed.color(QPalette::Highlight), desktop.color(QPalette::Highlight));
    }
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(kClassicGrey, kClassicGrey), 1.0, 1e-9);
}

} // namespace
} // namespace tocksmith
