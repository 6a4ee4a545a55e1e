// How the windows look on any desktop, and where a second window goes.
//
// The windows take the desktop's palette, light or dark. The few that keep
// a fixed colour for the look of the original (the main window's and the
// About window's light grey) get the text colours that go with it, so that
// a dark desktop's near-white text never lands on the light grey.
#pragma once

#include <QColor>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tocksmith {

// The classic light grey of the main and About windows.
inline const QColor kClassicGrey{192, 192, 192};

// A whole palette on `background` with the text colours that read on it;
// the desktop's highlight colours stay, so a selection looks as elsewhere.
QPalette FixedBackgroundPalette(const QColor &background, const QPalette &desktop);

// The contrast of two colours as WCAG 2 defines it, from 1 (none) to 21.
double ContrastRatio(const QColor &a, const QColor &b);

// Where a window of `size` (frame included) goes beside `anchor` (a
// window's frame) on `screen`: right of it when there is room, else left of
// it, else below or above it, else over it at the screen's edge. Tops are
// aligned where the window stands beside.
QPoint BesidePosition(const QRect &anchor, const QSize &size, const QRect &screen);

// Moves `window` beside `anchor` on the anchor's screen.
void PlaceBeside(QWidget *window, const QWidget *anchor);

} // namespace tocksmith
