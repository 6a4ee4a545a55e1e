// The window's Dial and Update, recorded: the recorded call both front ends
// share (calltally.h), in the settings folder. Update is a command of its
// own, pressed after the call has ended and been recorded; when it sets the
// clock the call is recorded once more, as set, and that line stands for
// the call. Each returns the warning when the record could not be written.
#pragma once

#include "calltally.h"
#include "context.h"

#include <optional>

namespace tocksmith {

class WindowCalls {
public:
    QString dial(Context &ctx);
    QString update(Context &ctx);

private:
    CallTally m_tally;                      // the window feeds no daemon
    std::optional<RecordedCall> m_received; // the call whose time Update may set
};

} // namespace tocksmith
