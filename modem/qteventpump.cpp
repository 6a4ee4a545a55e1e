#include "qteventpump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <ctime>

namespace tocksmith {

MonoTime QtClock::monotonic() const
{
#ifdef CLOCK_BOOTTIME
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
#else
    return std::chrono::duration_cast<MonoTime>(std::chrono::steady_clock::now().time_since_epoch());
#endif
}

UtcTime QtClock::systemTime() const
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

QtEventPump::QtEventPump(const Clock &clock)
    : m_clock(clock)
{
}

void QtEventPump::processEvents()
{
    QCoreApplication::processEvents();
}

void QtEventPump::waitForEvents(MonoTime deadline)
{
    const MonoTime left = deadline - m_clock.monotonic();
    if (left <= MonoTime(0)) {
        QCoreApplication::processEvents();
        return;
    }
    // Round up, so that the timer never wakes the pass before its deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace tocksmith
