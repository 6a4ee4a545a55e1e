// Start-up shared by the fuzz targets: no right to set the clock (nothing
// here may reach it, and we may run as root), and a QCoreApplication for the
// parts of Qt that want one.
#include "fuzzentry.h"

#include <QCoreApplication>

#include "droprights.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tocksmith::test::DropRightToSetClock();
    static int argc = 1;
    static char name[] = "tocksmith-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}
