#include "clocksetter_settime.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tocksmith {

ClockSetResult ClockSettimeSetter::setSystemClock(const QDateTime &utc)
{
    if (!utc.isValid())
        return {false, QStringLiteral("The time to set is not a valid date and time.")};

    const qint64 ms = utc.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    if (ts.tv_nsec < 0) {
        ts.tv_sec -= 1;
        ts.tv_nsec += 1000000000L;
    }
    if (clock_settime(CLOCK_REALTIME, &ts) == 0)
        return {true, {}};

    const int err = errno;
    if (err == EPERM)
        return {false, QStringLiteral("The program lacks the right to set the system clock; "
                                      "run it as root or give it the CAP_SYS_TIME capability.")};
    if (err == EINVAL)
        return {false, QStringLiteral("The system does not accept %1 as its time.")
                           .arg(utc.toString(Qt::ISODateWithMs))};
    return {false, QString::fromLocal8Bit(std::strerror(err))};
}

} // namespace tocksmith
