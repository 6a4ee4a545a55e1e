// The pictures where Qt Svg is not built (Windows): each SVG was rendered at
// build time at the sizes the windows use (widgets/CMakeLists.txt), as
// icons/<name>-<width>x<height>.png. Another size is scaled from the largest.
#include "resources.h"

#include <QDirIterator>
#include <QImage>
#include <QPainter>

namespace tocksmith {

namespace {

QString RenderedPath(const QString &name, const QSize &size)
{
    return QStringLiteral(":/tocksmith/icons/%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height());
}

// The largest rendering of the picture, or a null image when there is none.
QImage LargestRendering(const QString &name)
{
    QImage largest;
    const QString prefix = name + QLatin1Char('-');
    QDirIterator it(QStringLiteral(":/tocksmith/icons"));
    while (it.hasNext()) {
        it.next();
        const QString file = it.fileName();
        if (!file.startsWith(prefix) || !file.endsWith(QLatin1String(".png")))
            continue;
        // "tocksmith-about-16x16.png" is not a rendering of "tocksmith".
        const QString size = file.mid(prefix.size()).chopped(4);
        if (!size.contains(QLatin1Char('x')) || size.contains(QLatin1Char('-')))
            continue;
        const QImage image(it.filePath());
        if (image.width() * image.height() > largest.width() * largest.height())
            largest = image;
    }
    return largest;
}

} // namespace

QPixmap SvgPixmap(const QString &name, const QSize &size)
{
    InitWidgetResources();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    const QImage exact(RenderedPath(name, size));
    if (!exact.isNull()) {
        pixmap = QPixmap::fromImage(exact);
        return pixmap;
    }
    const QImage largest = LargestRendering(name);
    if (!largest.isNull()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), largest);
    }
    return pixmap;
}

} // namespace tocksmith
