#include "sessionstate.h"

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

void ShowFailureMessage(SessionView &view, const CallOutcome &failure)
{
    if (failure.reason.isEmpty())
        view.showMessage(failure.message);
    else
        view.showMessageWithReason(failure.message, failure.reason);
}

} // namespace tocksmith
