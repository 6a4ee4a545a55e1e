// Window placement: every window of the program centres itself this way.
#pragma once

#include "twips.h"

#include <QtGlobal>

class QWidget;

namespace tocksmith {

// (screen - window) / 2 in twips, a half going to the even neighbour, held
// in 16 bits: a value beyond that range is clamped rather than wrapped.
qint16 CentreOffset(int screenTwips, int windowTwips);

// Places the window at the centre of its screen: top first, then left. Once
// the window is shown its frame and title bar count too.
void CentreWindow(QWidget *window);

} // namespace tocksmith
