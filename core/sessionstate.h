// Where a synchronisation session stands, which toolbar buttons each stage
// allows, and the status panel's texts. Every caller goes through these so
// the window and the console show the same thing; what they do to the call
// under way (its failures, its toolbar) is the Session's, in session.h.
//
// The session state values are the documented codes (0, 10, 18, 20, 30, 35,
// 99); the clock tick and the toolbar compare ranges of them, so their order
// matters as much as their names.
#pragma once

#include "calloutcome.h"
#include "sessionview.h"

#include <QString>
#include <QtGlobal>

namespace tocksmith {

enum SessionState : qint16 {
    StateStart = 0,       // idle, nothing received
    StateRunning = 10,    // a Dial session is under way
    StateHangingUp = 18,  // the time is in; the line is being hung up
    StateReceived = 20,   // the time is in and running; Update may set it
    StateUserHangup = 30, // the user pressed Hangup during the session
    StateFailed = 35,     // the session ended on a failure
    StateClockSet = 99,   // Update set the clock (or Hangup cleared the labels)
};

// Codes of the status panel's texts.
enum StatusCode : qint16 {
    StatusUnknownError = 0,
    StatusDialing = 1,
    StatusConnecting = 2,
    StatusBusy = 3,
    StatusSynchronizing = 4,
    StatusDisconnecting = 5,
    StatusOffline = 6,
    StatusModemNotResponding = 7,
    StatusConnectionLost = 8,
    StatusUnableToSynchronize = 9,
    StatusClear = 10,
    StatusInitialisingModem = 12,
};

// A code without a text reads "Unknown Status " and its number.
QString StatusText(StatusCode code);
ToolbarRow ToolbarRowFor(SessionState sessionState);

void ShowStatus(SessionView &view, StatusCode code);
// "Dialing", or with more than one number to try "Dialing 2 of 3".
QString DialingText(int position, int count);
void ShowDialing(SessionView &view, int position, int count);
// The failure's message, and its reason when it has one.
void ShowFailureMessage(SessionView &view, const CallOutcome &failure);

} // namespace tocksmith
