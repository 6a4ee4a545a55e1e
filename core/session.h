// The call under way and what it brought, owned in one place: the window's
// and the console's context each hold one, and a routine nested inside a
// wait (a Hangup click) changes the same value the call's steps read, which
// is how it reaches the call it interrupts. It holds no device, so a test
// may make one, change it and look at it without a port or a screen.
//
// None of it is saved: the settings records hold what the user chose, this
// holds what one call did with it.
#pragma once

#include "calloutcome.h"
#include "receivedtime.h"
#include "sessionstate.h"
#include "sessionview.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace tocksmith {

struct Session {
    SessionState state = StateStart;
    bool failed = false; // a step failed or the user hung up
    // How the call under way has gone: each failure noted by the step where
    // it happened (ShowCallFailure), a Hangup click's nested inside a wait.
    CallOutcome outcome;
    // While a round of numbers may still go on to the next, a failure's
    // message waits here: the user hears of a busy first number only if no
    // other number answers.
    bool holdFailureMessages = false;
    QList<CallOutcome> heldFailures;
    QByteArray inputResidue; // modem input kept from one wait for the next
    // A change of the clock was asked for and its answer has not come (an
    // authorisation dialog outlasted the program's wait): it may still land,
    // so no second change, and no call to measure against a clock about to
    // move, may start until it answers.
    bool clockChangePending = false;
    // The speed the last call's CONNECT named (bit/s); 0 before a call, or
    // when it named none. Auto-configuration compares it with the service's.
    qint32 connectSpeed = 0;
    // How fast this computer's clock drifts (ppm) as the record of calls
    // measured it, which a received time ages by; none when the record has
    // no figure (the front end's recorded call fills it in).
    std::optional<double> clockDriftPpm;
    // The line the time was taken from, as captured (its marker not included).
    QString timeCode;
    // Which of the round's numbers is being dialled (from 1), of how many.
    int dialPosition = 1;
    int dialCount = 1;
    // What the call learned about the time; it outlives the call, as Update
    // and the clock tick read it after the line is down.
    ReceivedTime received;
    // How far the call under way is, for the window to show: when it
    // started on the elapsed clock, and the seconds of the time code taken
    // so far towards its result.
    std::optional<MonoTime> callStarted;
    int secondsTaken = 0;
    // Whether the hang-up asks the modem for its report of the line: a call
    // begun here does (beginCall); the modem routines driven alone do not.
    bool askLineReport = false;
    // The modem's own report of the call's line: its answer to AT#UD after
    // the hang-up, as read (DIAG lines and OK); empty when it gave none.
    QByteArray lineReport;
    // The round trips the service measured from the echoed markers, one for
    // each calibrated second taken, in the order they came (twice NIST's
    // advance, twice TF.583's measured delay).
    QList<std::chrono::microseconds> echoRoundTrips;

    // A new call starts: no failure yet, the toolbar's running row.
    void beginCall();
    // Back to idle, as after a message that ended what was under way.
    void reset();
    // The toolbar the state allows; Dial and Update stay off while a change
    // of the clock awaits its answer.
    ToolbarRow toolbarRow() const;
};

// Tells the user of a failure of the call under way and notes it in the
// call's outcome; after the modem went away, nothing more.
void ShowCallFailure(SessionView &view, Session &session, const CallOutcome &failure);
// The row of the session state; Dial and Update stay off while a change of
// the clock awaits its answer (Session::clockChangePending).
void UpdateToolbar(SessionView &view, const Session &session);
void ResetSession(SessionView &view, Session &session);

} // namespace tocksmith
