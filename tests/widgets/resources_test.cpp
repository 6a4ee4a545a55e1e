// Every picture the windows use is in the resource and draws something.
#include "resources.h"

#include <QImage>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

TEST(PicturesTest, EveryPictureDraws)
{
    for (const char *name :
         {"tocksmith", "tocksmith-about", "splash", "dial", "update", "hangup", "options", "help", "exit"}) {
        const QString path = QStringLiteral(":/tocksmith/icons/%1.svg").arg(QLatin1String(name));
        InitWidgetResources();
        EXPECT_TRUE(QSvgRenderer(path).isValid()) << name;
        const QImage image = SvgPixmap(QLatin1String(name), QSize(32, 32)).toImage();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(drawn, 32 * 32 / 8) << name;
    }
    EXPECT_EQ(SvgPixmap(QStringLiteral("splash"), QSize(720, 540)).size(), QSize(720, 540));
}

} // namespace
} // namespace tocksmith
