#include "sessionstate.h"

namespace tocksmith {

QString StatusText(qint16 code)
{
    switch (code) {
    case 0: return QStringLiteral("Unknown Error!");
    case 1: return QStringLiteral("Dialing");
    case 2: return QStringLiteral("Connecting");
    case 3: return QStringLiteral("Busy");
    case 4: return QStringLiteral("Synchronizing");
    case 5: return QStringLiteral("Disconnecting");
    case 6: return QStringLiteral("Offline");
    case 7: return QStringLiteral("Modem Not Responding!");
    case 8: return QStringLiteral("Connection Lost!");
    case 9: return QStringLiteral("Unable To Synchronize!");
    case 10: return QString();
    case 12: return QStringLiteral("Inititalizing Modem");
    default: return QStringLiteral("Unknown Status ") + QString::number(code);
    }
}

ToolbarRow ToolbarRowFor(qint16 sessionState)
{
    //                    Dial   Update Hangup Options Help   Exit
    switch (sessionState) {
    case StateRunning:    return {false, false, true,  false, false, false};
    case StateHangingUp:
    case StateUserHangup: return {false, false, false, true,  true,  false};
    case StateReceived:   return {false, true,  true,  true,  true,  true};
    default:              return {true,  false, true,  true,  true,  true};
    }
}

void ShowStatus(Context &ctx, qint16 code)
{
    ctx.view->setStatusText(StatusText(code));
}

void UpdateToolbar(Context &ctx)
{
    ctx.view->setToolbarEnabled(ToolbarRowFor(ctx.sessionState));
}

void ResetSession(Context &ctx)
{
    ctx.sessionState = StateStart;
    UpdateToolbar(ctx);
    ctx.sessionFailed = 0;
}

} // namespace tocksmith
