// What the engine works with for one run of the program (or one test): the
// two settings records, the call under way (Session), the folder of the
// settings and the devices, handed by reference to the routines that
// orchestrate a call and so need several of them at once; a step that needs
// one device or value takes that alone. All of it lives on the
// user-interface thread; routines nested inside a wait see and change the
// same session, which is how a Hangup click reaches the call it interrupts.
#pragma once

#include "devices.h"
#include "records.h"
#include "session.h"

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

    // The call under way and what it brought (session.h).
    Session session;
    bool newInstallation = false;
    // Echo the on-time markers of a service that measures the line's delay
    // from them (NIST, TF.583), and take the time from several calibrated
    // seconds. The preference is on by default (Preferences); a bare
    // context, as most tests of the capture make, leaves it off.
    bool calibrateLineDelay = false;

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
};

} // namespace tocksmith
