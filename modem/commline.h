// A Windows serial device's line set up for a modem: the speed and character
// framing of a settings text and the flow control of the handshaking mode as
// a DCB, and the time-outs the reader thread relies on.
//
// Windows takes any speed as a number, as Linux's termios2 does, so an
// uncommon speed such as 28800 goes to the driver as it is. 1.5 stop bits
// exist only with 5 data bits, and with 5 data bits Windows names the second
// stop bit 1.5 (the UART sends 1.5 there whichever is asked, and SetCommState
// refuses 2): so "n,5,2" is sent as 1.5, which is what the line does on
// Linux for the same text.
#pragma once

#include "portsettings.h"
#include "win32comm.h"

#include <chrono>
#include <optional>

namespace tocksmith {

// How long one blocking read waits for a byte before it returns empty: the
// longest a close, a discard or a change of the on-time rule waits for the
// reader where a read cannot be cancelled (wine), and how often a quiet port
// is asked whether its device is still there.
inline constexpr std::chrono::milliseconds kCommReadWait{50};
// How long one output may wait for room in the device (a modem holding CTS
// low) before it fails.
inline constexpr std::chrono::milliseconds kCommWriteLimit{2000};

// The DCB for these settings and flow control; nullopt when no device could
// take the settings.
std::optional<CommDcb> CommDcbFor(const PortSettings &settings, Handshaking handshaking);

// A read returns as soon as one byte is there, or empty after
// kCommReadWait; a write fails after kCommWriteLimit. (wine answers the
// "return at once with what is there" form of COMMTIMEOUTS only when its
// time-out runs out, so the reader asks for one byte at a time and then for
// what ClearCommError says waits: see commreader.h.)
CommTimeouts PortCommTimeouts();

// "COM5" as the device name CreateFile opens, "\\.\COM5" (which COM10 and
// above need); a name already in that form, or a path, stays as it is.
QString CommDevicePath(const QString &name);

} // namespace tocksmith
