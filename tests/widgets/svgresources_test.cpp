// Every drawing compiled into the resource is a valid SVG.
#include "resources.h"

#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

TEST(PicturesTest, EveryDrawingIsValidSvg)
{
    InitWidgetResources();
    for (const char *name :
         {"tocksmith", "tocksmith-about", "splash", "dial", "update", "hangup", "options", "help", "exit"}) {
        const QString path = QStringLiteral(":/tocksmith/icons/%1.svg").arg(QLatin1String(name));
        EXPECT_TRUE(QSvgRenderer(path).isValid()) << name;
    }
}

} // namespace
} // namespace tocksmith
