// Windows has neither chronyd's SOCK socket nor System V shared memory; the
// options that ask for them fail before any call is made.
#include "sinktable.h"

namespace tocksmith {

OpenedSink OpenChronySockSink(const QString &path, int)
{
    return {nullptr,
            QStringLiteral("Cannot feed chronyd through %1: there is no chronyd socket on Windows.")
                .arg(path)};
}

OpenedSink OpenNtpShmSink(const QString &unit, int)
{
    return {nullptr,
            QStringLiteral("Cannot feed NTP shared memory unit %1: Windows has no NTP shared memory.")
                .arg(unit)};
}

} // namespace tocksmith
