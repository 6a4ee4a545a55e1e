// The serial port adapter of this platform, for the front ends to make: the
// port read by a thread of its own on Linux and on Windows, QSerialPort
// elsewhere.
#pragma once

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include "posixserialport.h"
#elif defined(Q_OS_WIN)
#include "windowsserialport.h"
#else
#include "qtserialport.h"
#endif

namespace tocksmith {

#if defined(Q_OS_LINUX)
using SystemSerialPort = PosixSerialPort;
#elif defined(Q_OS_WIN)
using SystemSerialPort = WindowsSerialPort;
#else
using SystemSerialPort = QtSerialPort;
#endif

} // namespace tocksmith
