#include "resources.h"

static void initResources()
{
    Q_INIT_RESOURCE(tocksmith);
}

namespace tocksmith {

void InitWidgetResources()
{
    static const bool registered = (initResources(), true);
    Q_UNUSED(registered);
}

QIcon SvgIcon(const QString &name)
{
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64})
        icon.addPixmap(SvgPixmap(name, QSize(side, side)));
    return icon;
}

QFont ProgramFont(qreal points, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Helvetica"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QIcon MainWindowIcon()
{
    return SvgIcon(QStringLiteral("tocksmith"));
}

QIcon DialogIcon()
{
    return SvgIcon(QStringLiteral("tocksmith-about"));
}

} // namespace tocksmith
