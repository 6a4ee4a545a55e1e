// The real Windows calls that set the clock (windowstimecalls.h). Kept free
// of Qt so that it can be checked with a cross compiler alone.
#pragma once

#include "windowstimecalls.h"

#include <memory>

namespace tocksmith {

std::unique_ptr<WindowsTimeCalls> MakeSystemWindowsTimeCalls();

} // namespace tocksmith
