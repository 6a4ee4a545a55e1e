#include "session.h"

namespace tocksmith {

void Session::beginCall()
{
    failed = false;
    outcome = {};
    secondsTaken = 0;
    state = StateRunning;
}

void Session::reset()
{
    state = StateStart;
    failed = false;
}

ToolbarRow Session::toolbarRow() const
{
    ToolbarRow row = ToolbarRowFor(state);
    if (clockChangePending)
        row[kDialButton] = row[kUpdateButton] = false;
    return row;
}

} // namespace tocksmith
