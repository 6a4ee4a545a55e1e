// Window placement and the twips in which every window's layout is given.
#pragma once

#include <QRect>
#include <QtGlobal>

class QWidget;

namespace tocksmith {

// 15 twips make one logical pixel; Qt scales logical pixels on high-DPI screens.
inline constexpr int TwipsPerPixel = 15;

inline constexpr int Px(int twips)
{
    // Round half away from zero, so -15 is -1 and 7 is 0.
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel
                      : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

inline QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

// (screen - window) / 2 in twips, a half going to the even neighbour, held
// in 16 bits: a value beyond that range is clamped rather than wrapped.
qint16 CentreOffset(int screenTwips, int windowTwips);

// Places the window at the centre of its screen: top first, then left.
void CentreWindow(QWidget *window);

} // namespace tocksmith
