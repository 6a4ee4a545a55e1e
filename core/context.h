// The program's shared state: the two settings records and the session
// globals, created once per run (or once per test) and handed by reference to
// every routine of the engine. All of it lives on the user-interface thread;
// routines nested inside a wait see and change the same values, which is how
// a Hangup click reaches the session it interrupts.
#pragma once

#include "records.h"
#include "sessionview.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

namespace tocksmith {

class SerialPort;
class EventPump;
class Clock;
class ClockSetter;

// sessionState codes.
enum SessionStateCode : qint16 {
    StateStart = 0,
    StateRunning = 10,
    StateHangingUp = 18,
    StateReceived = 20,
    StateUserHangup = 30,
    StateFailed = 35,
    StateClockSet = 99,
};

struct Context {
    Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    ModemSettings modemSettings;
    TimeSettings timeSettings;

    qint16 sessionState = StateStart;
    qint16 sessionFailed = 0; // -1 when a step failed or the user hung up
    QByteArray inputResidue;  // modem input kept from one wait for the next
    VbBool newInstallation = False;

    // Folder of the settings files (and, on Linux, of COMn device links).
    QString settingsDir;

    // Seams; none is owned here. view is never null.
    SessionView *view;
    SerialPort *port = nullptr; // MSComm1
    EventPump *pump = nullptr;
    Clock *clock = nullptr;
    ClockSetter *clockSetter = nullptr;

    // The main window's one-second clock tick (Timer1).
    QTimer timer1;

    // The received time as decoded and the moment its on-time marker arrived,
    // on the monotonic clock; the tick and Update derive the current received
    // time from these instead of counting ticks.
    QDateTime decodedDateTime;
    std::optional<std::chrono::nanoseconds> markerArrival;
    // The UTC instant the marker named, and the system's UTC clock when it
    // arrived (for the console's report).
    QDateTime markerUtc;
    QDateTime systemUtcAtMarker;

private:
    NullSessionView m_nullView;
};

} // namespace tocksmith
