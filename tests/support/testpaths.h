// Where the tests find what the build made, the checkout they came from and
// the daemons they run. The paths are this checkout's own, so they live in
// one generated file (testpaths.cpp.in) rather than on every compile line:
// a second clone then compiles nothing but that file from scratch, the
// rest comes from the compiler cache.
#pragma once

#include <QString>

namespace tocksmith::test {

// The folder of the built programs (tocksmith, tocksmith-sync, the simulator).
QString BinDir();
// The top of the checkout (README.md, docs/, the manual pages).
QString SourceDir();
// NTPsec's ntpd as tools/deps.sh test unpacks it.
QString NtpdPath();

} // namespace tocksmith::test
