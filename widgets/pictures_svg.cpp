// The pictures drawn from their SVG at the size asked for, where Qt Svg is.
#include "resources.h"

#include <QPainter>
#include <QSvgRenderer>

namespace tocksmith {

QPixmap SvgPixmap(const QString &name, const QSize &size)
{
    InitWidgetResources();
    QSvgRenderer renderer(QStringLiteral(":/tocksmith/icons/%1.svg").arg(name));
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    return pixmap;
}

} // namespace tocksmith
