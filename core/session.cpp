#include "session.h"

namespace tocksmith {

void Session::beginCall()
{
    failed = false;
    outcome = {};
    secondsTaken = 0;
    askLineReport = true;
    lineReport.clear();
    echoRoundTrips.clear();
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

void ShowCallFailure(SessionView &view, Session &session, const CallOutcome &failure)
{
    // Once the modem has gone, whatever fails after (the capture's wait,
    // the hang-up) fails for want of it: the call has its failure, and the
    // user is told once.
    if (session.outcome.failure == CallFailure::DeviceVanished)
        return;
    if (session.holdFailureMessages)
        session.heldFailures << failure;
    else
        ShowFailureMessage(view, failure);
    session.outcome.add(failure);
}

void UpdateToolbar(SessionView &view, const Session &session)
{
    view.setToolbarEnabled(session.toolbarRow());
}

void ResetSession(SessionView &view, Session &session)
{
    session.reset();
    UpdateToolbar(view, session);
}

} // namespace tocksmith
