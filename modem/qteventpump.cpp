#include "qteventpump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace tocksmith {

MonoTime QtClock::monotonic() const
{
    return std::chrono::duration_cast<MonoTime>(std::chrono::steady_clock::now().time_since_epoch());
}

QDateTime QtClock::systemUtc() const
{
    return QDateTime::currentDateTimeUtc();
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
