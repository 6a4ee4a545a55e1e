// The program's shared state: the two settings records, the session
// globals and the devices, created once per run (or once per test) and
// handed by reference to the routines of the engine that need more than one
// device. All of it lives on the user-interface thread;
// routines nested inside a wait see and change the same values, which is how
// a Hangup click reaches the session it interrupts.
#pragma once

#include "calloutcome.h"
#include "devices.h"
#include "receivedtime.h"
#include "records.h"
#include "sessionstate.h"
#include "sessionview.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace tocksmith {

struct Context {
    explicit Context(const Devices &devices);
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    ModemSettings modemSettings;
    TimeSettings timeSettings;

    SessionState sessionState = StateStart;
    bool sessionFailed = false; // a step failed or the user hung up
    // How the call under way has gone: each failure noted by the step where
    // it happened (ShowCallFailure), a Hangup click's nested inside a wait.
    CallOutcome callOutcome;
    // While a round of numbers may still go on to the next, a failure's
    // message waits here: the user hears of a busy first number only if no
    // other number answers.
    bool holdFailureMessages = false;
    QStringList heldFailureMessages;
    QByteArray inputResidue; // modem input kept from one wait for the next
    bool newInstallation = false;
    // A change of the clock was asked for and its answer has not come (an
    // authorisation dialog outlasted the program's wait): it may still land,
    // so no second change, and no call to measure against a clock about to
    // move, may start until it answers.
    bool clockChangePending = false;
    // Echo NIST's on-time markers so that it calibrates the line delay, and
    // take the time from several calibrated seconds. The preference is on by
    // default; a bare context (the tests of the single-line capture) leaves
    // it off.
    bool calibrateLineDelay = false;
    // The speed the last call's CONNECT named (bit/s); 0 before a call, or
    // when it named none. Auto-configuration compares it with the service's.
    qint32 connectSpeed = 0;

    // Folder of the settings files (and, on Linux, of COMn device links).
    QString settingsDir;
    // Read-only folders whose TOCKSET.TKT seeds an empty settingsDir.
    QStringList settingsTemplateDirs;

    // None is owned here; the front end's factory (or the test rig) keeps
    // them alive for the context's life.
    const Devices devices;

    // Runs the clock tick (Timer1) that shows the system time and the running
    // received time once a second.
    QTimer clockTickTimer;

    ReceivedTime receivedTime;
};

} // namespace tocksmith
