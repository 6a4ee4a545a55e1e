// The program's pictures: window icons, toolbar pictures and the splash
// artwork, drawn as SVG and rendered here so that no image plug-in is needed.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tocksmith {

// Registers the pictures compiled into this static library. The picture
// functions below do it themselves; calling it again does nothing.
void InitWidgetResources();

// The main window's icon, and the one the splash, About and options windows share.
QIcon MainWindowIcon();
QIcon DialogIcon();

// The windows' type face at a size: MS Sans Serif where the system has it,
// else the nearest narrow sans serif, so that captions fit their twips.
QFont ProgramFont(qreal points, bool bold = false);

// A picture of the resource folder icons/ ("dial", "splash", ...) drawn at size.
QPixmap SvgPixmap(const QString &name, const QSize &size);
QIcon SvgIcon(const QString &name);

} // namespace tocksmith
