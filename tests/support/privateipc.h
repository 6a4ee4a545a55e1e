// Gives the calling thread, and every process it starts from then on, System
// V IPC objects of their own (a new IPC namespace), so that the NTP shared
// memory segments a test makes, or a chronyd or ntpd it starts makes, are
// seen by nobody else: not by a time daemon of the machine, nor by another
// test using the same unit at the same moment. Each call starts afresh with
// no segments. Needs root (CAP_SYS_ADMIN), as the tests that start daemons
// do anyway.
#pragma once

#include <QString>

#include <cerrno>
#include <cstring>
#include <sched.h>

namespace tocksmith::test {

// Empty on success, else why not.
inline QString EnterPrivateIpcNamespace()
{
    if (::unshare(CLONE_NEWIPC) == 0)
        return {};
    return QStringLiteral("no IPC namespace of the test's own (root needed): %1")
        .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace tocksmith::test
