#include "qteventpump.h"

#include "systemclocks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace tocksmith {

MonoTime QtClock::monotonic() const
{
    return ReadElapsed();
}

UtcTime QtClock::systemTime() const
{
    return ReadSystemTime();
}

QtEventPump::QtEventPump(const Clock &clock)
    : m_clock(clock)
{
#ifdef Q_OS_LINUX
    m_wakeTimer = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_wakeTimer >= 0) {
        m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wakeTimer, QSocketNotifier::Read);
        // Reading the expiry count is what quiets the descriptor; the wake
        // itself is all the wait needs.
        QObject::connect(m_wakeNotifier.get(), &QSocketNotifier::activated, m_wakeNotifier.get(),
                         [this] { disarmWake(); });
    }
#endif
}

QtEventPump::~QtEventPump()
{
    m_wakeNotifier.reset();
#ifdef Q_OS_LINUX
    if (m_wakeTimer >= 0)
        ::close(m_wakeTimer);
#endif
}

void QtEventPump::processEvents()
{
    QCoreApplication::processEvents();
}

bool QtEventPump::armWake(MonoTime left)
{
#ifdef Q_OS_LINUX
    if (m_wakeTimer < 0)
        return false;
    // Relative, so that a clock given for tests on another origin still
    // sleeps the right span; the span itself runs through suspend.
    itimerspec due{};
    due.it_value.tv_sec = time_t(std::chrono::duration_cast<std::chrono::seconds>(left).count());
    due.it_value.tv_nsec = long((left % std::chrono::seconds(1)).count());
    return ::timerfd_settime(m_wakeTimer, 0, &due, nullptr) == 0;
#else
    Q_UNUSED(left);
    return false;
#endif
}

void QtEventPump::disarmWake()
{
#ifdef Q_OS_LINUX
    const itimerspec off{};
    ::timerfd_settime(m_wakeTimer, 0, &off, nullptr);
    std::uint64_t expiries = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_wakeTimer, &expiries, sizeof expiries);
#endif
}

void QtEventPump::waitForEvents(MonoTime deadline)
{
    const MonoTime left = deadline - m_clock.monotonic();
    if (left <= MonoTime(0)) {
        QCoreApplication::processEvents();
        return;
    }
    if (armWake(left)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        disarmWake();
        return;
    }
    // Round up, so that the timer never wakes the pass before its deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Windows' event dispatcher returns on the message that announces posted
    // events (a queued call, a thread's signal) and delivers them only at the
    // start of the next pass, which would then sleep on: deliver them now.
    QCoreApplication::sendPostedEvents();
}

} // namespace tocksmith
