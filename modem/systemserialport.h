// The serial port adapter of this platform, for the front ends to make: the
// port read by a thread of its own on Linux, QSerialPort elsewhere.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include "posixserialport.h"
#else
#include "qtserialport.h"
#endif

namespace tocksmith {

#ifdef Q_OS_LINUX
using SystemSerialPort = PosixSerialPort;
#else
using SystemSerialPort = QtSerialPort;
#endif

} // namespace tocksmith
