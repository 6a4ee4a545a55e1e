// Why a terminal device would not open, told the way a user can act on it.
// Linux only, beside the port that opens it: the device's owner, group and
// mode come from stat(), whether this user belongs to the group from the
// group database and this login's own groups (a user just added to dialout
// has it only after logging in again), and who holds a device in use from
// /proc, which shows the open files of this user's processes (of every
// process to root).
#pragma once

#include "serialport.h"

#include <QString>

namespace tocksmith {

// `error` is the errno of the failed open(), or EBUSY when the device
// opened but is locked by another, ENOTTY when it is no terminal.
PortOpenFailure TtyOpenFailure(const QString &device, int error);

// "minicom, process 1234" for the first process other than this one that
// has `device` open; empty when none can be seen.
QString TtyHolder(const QString &device);

} // namespace tocksmith
