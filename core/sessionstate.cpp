#include "sessionstate.h"

#include "session.h"

namespace tocksmith {

QString StatusText(StatusCode code)
{
    switch (code) {
    case StatusUnknownError: return QStringLiteral("Unknown Error!");
    case StatusDialing: return QStringLiteral("Dialing");
    case StatusConnecting: return QStringLiteral("Connecting");
    case StatusBusy: return QStringLiteral("Busy");
    case StatusSynchronizing: return QStringLiteral("Synchronizing");
    case StatusDisconnecting: return QStringLiteral("Disconnecting");
    case StatusOffline: return QStringLiteral("Offline");
    case StatusModemNotResponding: return QStringLiteral("Modem Not Responding!");
    case StatusConnectionLost: return QStringLiteral("Connection Lost!");
    case StatusUnableToSynchronize: return QStringLiteral("Unable To Synchronize!");
    case StatusClear: return QString();
    case StatusInitialisingModem: return QStringLiteral("Inititalizing Modem");
    }
    return QStringLiteral("Unknown Status ") + QString::number(qint16(code));
}

ToolbarRow ToolbarRowFor(SessionState sessionState)
{
    //                    Dial   Update Hangup Options Help   Exit
    switch (sessionState) {
    case StateRunning: return {false, false, true, false, false, false};
    case StateHangingUp:
    case StateUserHangup: return {false, false, false, true, true, false};
    case StateReceived: return {false, true, true, true, true, true};
    default: return {true, false, true, true, true, true};
    }
}

void ShowStatus(SessionView &view, StatusCode code)
{
    view.setStatusText(StatusText(code));
}

QString DialingText(int position, int count)
{
    const QString dialing = StatusText(StatusDialing);
    if (count <= 1)
        return dialing;
    return QStringLiteral("%1 %2 of %3").arg(dialing).arg(position).arg(count);
}

void ShowDialing(SessionView &view, int position, int count)
{
    view.setStatusText(DialingText(position, count));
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

void ShowFailureMessage(SessionView &view, const CallOutcome &failure)
{
    if (failure.reason.isEmpty())
        view.showMessage(failure.message);
    else
        view.showMessageWithReason(failure.message, failure.reason);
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
