// Every test and fuzz program runs as root here, and root may set the clock.
// None of them may, so each drops the right before anything else runs, for
// itself and the processes it starts.
#pragma once

#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tocksmith::test {

inline void DropRightToSetClock()
{
    prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    const unsigned bit = 1u << (CAP_SYS_TIME % 32);
    auto &word = data[CAP_SYS_TIME / 32];
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    syscall(SYS_capset, &header, data);
}

} // namespace tocksmith::test
#else
namespace tocksmith::test {
inline void DropRightToSetClock() {}
} // namespace tocksmith::test
#endif
