// Which system device a port number 1-9 stands for.
//
// On Linux, COMn is the device link named "COMn" in the settings folder when
// there is one (so the user, or the modem simulator, can put any device behind
// any number); otherwise COM1-COM4 are /dev/ttyS0-3 and COM5-COM9 are
// /dev/ttyACM0, /dev/ttyACM1, /dev/ttyUSB0, /dev/ttyUSB1, /dev/ttyUSB2, where
// USB modems appear. On Windows COMn is COMn.
#pragma once

#include <QString>

namespace tocksmith {

// The device path (or, on Windows, the port name) for port n; empty when n is
// not 1-9.
QString PortDevice(int n, const QString &settingsDir);

} // namespace tocksmith
