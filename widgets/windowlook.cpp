#include "windowlook.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tocksmith {

namespace {

// Room between the two windows.
constexpr int kGap = 8;

double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor &colour)
{
    return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF())
        + 0.0722 * Linear(colour.blueF());
}

} // namespace

QPalette FixedBackgroundPalette(const QColor &background, const QPalette &desktop)
{
    // Qt's palette from one colour picks black or white text to go with it.
    QPalette palette(background);
    const QColor text = palette.color(QPalette::WindowText);
    palette.setColor(QPalette::Base, Luminance(background) > 0.5 ? background.lighter(125) : background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ToolTipBase, desktop.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::ToolTipText, desktop.color(QPalette::ToolTipText));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, desktop.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::HighlightedText, desktop.color(group, QPalette::HighlightedText));
    }
    // A link must read on the background whatever the desktop's link colour.
    const QColor link = Luminance(background) > 0.5 ? QColor(0, 0, 160) : QColor(160, 200, 255);
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::LinkVisited, link);
    // Disabled captions must stay readable on it too.
    const QColor disabled = Luminance(background) > 0.5 ? background.darker(170) : background.lighter(170);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPoint BesidePosition(const QRect &anchor, const QSize &size, const QRect &screen)
{
    const auto clampTop = [&](int top) {
        return std::clamp(top, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    };
    const auto clampLeft = [&](int left) {
        return std::clamp(left, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    };
    if (anchor.right() + kGap + size.width() <= screen.right() + 1)
        return {anchor.right() + 1 + kGap, clampTop(anchor.top())};
    if (anchor.left() - kGap - size.width() >= screen.left())
        return {anchor.left() - kGap - size.width(), clampTop(anchor.top())};
    if (anchor.bottom() + kGap + size.height() <= screen.bottom() + 1)
        return {clampLeft(anchor.left()), anchor.bottom() + 1 + kGap};
    if (anchor.top() - kGap - size.height() >= screen.top())
        return {clampLeft(anchor.left()), anchor.top() - kGap - size.height()};
    return {clampLeft(screen.right() + 1 - size.width()), clampTop(anchor.top())};
}

void PlaceBeside(QWidget *window, const QWidget *anchor)
{
    QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is known once a window is shown; before, its size stands in.
    const QSize frame = window->isVisible() ? window->frameGeometry().size() : window->size();
    window->move(BesidePosition(anchor->frameGeometry(), frame, screen->availableGeometry()));
}

} // namespace tocksmith
