// Why no modem was found, for the user who has to mend it: what each port
// the search tried said, and the remedy for the common causes. It follows
// the search's own message ("Unable To Find Modem, ..."), which stays as it
// is: the window shows it as a second paragraph, the console on a line of
// its own and as "reason" in its JSON.
//
// A port that is simply absent is the usual case for most of the nine port
// numbers, so absent ports are named only when nothing else was found; then
// the ports this computer has are listed.
#pragma once

#include "serialport.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tocksmith {

// What one port of the search did.
struct PortProbe {
    int port = 0;
    QString device;          // what the port number stood for
    PortOpenFailure failure; // Cause::None: it opened
    bool answered = false;   // it answered "AT" with "OK"
};

// A sentence or more for the ports that did not give a modem; empty when
// one answered or none was tried. `present`: the ports this computer has
// (SerialPort::presentPorts).
QString NoModemReason(const QList<PortProbe> &probes, const QStringList &present);

// One failed opening as a sentence, remedy included.
QString PortOpenReason(const PortOpenFailure &failure, int port);

} // namespace tocksmith
