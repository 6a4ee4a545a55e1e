#include "clock.h"

namespace tocksmith {

QDateTime ToQDateTime(UtcTime t)
{
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

UtcTime ToUtcTime(const QDateTime &t)
{
    return UtcTime(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

} // namespace tocksmith
