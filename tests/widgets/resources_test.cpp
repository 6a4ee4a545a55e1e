// Every picture the windows use is in the resource and draws something, at
// the sizes the windows ask for and at one nobody rendered beforehand.
#include "resources.h"

#include <QImage>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

int DrawnPixels(const QImage &image)
{
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0;
    return drawn;
}

TEST(PicturesTest, EveryPictureDraws)
{
    for (const char *name :
         {"tocksmith", "tocksmith-about", "splash", "dial", "update", "hangup", "options", "help", "exit"}) {
        const QImage image = SvgPixmap(QLatin1String(name), QSize(32, 32)).toImage();
        EXPECT_GT(DrawnPixels(image), 32 * 32 / 8) << name;
        // 20 px is no size an icon is built of.
        const QImage odd = SvgPixmap(QLatin1String(name), QSize(20, 20)).toImage();
        EXPECT_EQ(odd.size(), QSize(20, 20)) << name;
        EXPECT_GT(DrawnPixels(odd), 20 * 20 / 8) << name;
    }
    EXPECT_EQ(SvgPixmap(QStringLiteral("splash"), QSize(720, 540)).size(), QSize(720, 540));
}

TEST(PicturesTest, IconsHoldEverySize)
{
    const QIcon icon = MainWindowIcon();
    for (int side : {16, 24, 32, 48, 64})
        EXPECT_EQ(icon.pixmap(QSize(side, side)).size(), QSize(side, side)) << side;
}

} // namespace
} // namespace tocksmith
