#include "centrewindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace tocksmith {

qint16 CentreOffset(int screenTwips, int windowTwips)
{
    const qint64 difference = qint64(screenTwips) - windowTwips;
    qint64 half = difference >= 0 ? difference / 2 : -((-difference + 1) / 2); // floor
    if (difference - 2 * half == 1 && half % 2 != 0)
        ++half; // exactly .5 above an odd number: the even neighbour is above
    constexpr qint64 lowest = std::numeric_limits<qint16>::min();
    constexpr qint64 highest = std::numeric_limits<qint16>::max();
    return static_cast<qint16>(std::clamp(half, lowest, highest));
}

void CentreWindow(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // The outer size counts the frame and title bar once the window system
    // has decorated the window; before that the frame is not known yet.
    const QSize outer = window->isVisible() ? window->frameGeometry().size() : window->size();
    const qint16 top = CentreOffset(area.height() * kTwipsPerPixel, outer.height() * kTwipsPerPixel);
    const qint16 left = CentreOffset(area.width() * kTwipsPerPixel, outer.width() * kTwipsPerPixel);
    window->move(area.left() + Px(left), area.top() + Px(top));
}

} // namespace tocksmith
