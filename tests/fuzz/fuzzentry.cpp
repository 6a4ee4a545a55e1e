// Start-up shared by the fuzz targets: no right to set the clock (nothing
// here may reach it, and we may run as root), and a QCoreApplication for the
// parts of Qt that want one.
#include "fuzzentry.h"

#include <QCoreApplication>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

static void DropRightToSetClock()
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
#else
static void DropRightToSetClock() {}
#endif

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    DropRightToSetClock();
    static int argc = 1;
    static char name[] = "tocksmith-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}
