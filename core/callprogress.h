// What the window shows beside its status panel, which keeps its own texts:
// during a call how far it is (seconds since Dial, seconds of the time code
// taken towards the result), and after it how long the received time may
// still be set (kMostReceivedAge from its marker).
#pragma once

#include "clock.h"
#include "session.h"

#include <QString>

namespace tocksmith {

// "14 s", "14 s, 3 samples"; "Update within 9:41", "Too old to set";
// empty when there is nothing under way or to set.
QString CallProgressText(const Session &session, MonoTime now);

} // namespace tocksmith
