// A terminal device's line set up for a modem: raw bytes both ways, the
// speed and character framing of a settings text, and the flow control of
// the handshaking mode. Linux only: speeds go through termios2, so that an
// uncommon speed such as 28800 reaches a driver that can make it rather than
// being refused for want of a Bnnn constant. Kept apart from the port, whose
// code includes the plain termios header that clashes with termios2's.
#pragma once

#include "portsettings.h"

namespace tocksmith {

// Whether any device could take these settings: 1.5 stop bits exist only with
// 5 data bits (the same control bit as 2 stop bits).
bool LineSettingsPossible(const PortSettings &settings);

// Applies the settings and flow control to the open device `fd`, raw
// (no echo, no translation, no signals) and ignoring the modem's carrier
// line, so that neither opening nor reading waits on it. False when the
// device refuses; what it refused may then be half applied.
bool ConfigureTtyLine(int fd, const PortSettings &settings, Handshaking handshaking);

// DTR and RTS on: a modem ignores commands without DTR. False on a device
// without modem lines (a pseudo-terminal), which needs none.
bool RaiseModemLines(int fd);

// Drops what the device has received and no one has read.
bool DiscardTtyInput(int fd);

} // namespace tocksmith
