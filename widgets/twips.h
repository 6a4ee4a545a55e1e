// Every window's layout is given in twips (1/1440 inch); these turn them into
// the logical pixels Qt lays out in (Qt scales those on high-DPI screens).
#pragma once

#include <QRect>

namespace tocksmith {

// 15 twips make one logical pixel.
inline constexpr int kTwipsPerPixel = 15;

inline constexpr int Px(int twips)
{
    // Round half away from zero, so -15 is -1 and 7 is 0.
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

inline QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

} // namespace tocksmith
