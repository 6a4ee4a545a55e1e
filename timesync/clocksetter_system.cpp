#include "clocksetter_system.h"

#ifdef Q_OS_WIN
#include "clocksetter_windows.h"
#else
#include "clocksetter_settime.h"
#include "clocksetter_timedated.h"

#include <QElapsedTimer>
#endif

namespace tocksmith {

#ifdef Q_OS_WIN

namespace {

class WindowsClockSetter final : public ClockSetter {
public:
    ClockSetResult setSystemClock(const QDateTime &utc) override
    {
        if (!utc.isValid())
            return {false, QStringLiteral("The time to set is not a valid date and time.")};
        const QDateTime local = utc.toLocalTime();
        const LocalClockTime t{local.date().year(), local.date().month(),    local.date().day(),
                               local.time().hour(), local.time().minute(), local.time().second(),
                               local.time().msec()};
        const WindowsClockResult r = SetWindowsLocalTime(t);
        return {r.ok, QString::fromLocal8Bit(r.error)};
    }
};

} // namespace

std::unique_ptr<ClockSetter> MakeSystemClockSetter()
{
    return std::make_unique<WindowsClockSetter>();
}

#else

TimedatedFirstClockSetter::TimedatedFirstClockSetter(std::unique_ptr<TimedatedClockSetter> timedated,
                                                     std::unique_ptr<ClockSetter> direct)
    : m_timedated(std::move(timedated))
    , m_direct(std::move(direct))
{
}

TimedatedFirstClockSetter::~TimedatedFirstClockSetter() = default;

ClockSetResult TimedatedFirstClockSetter::setSystemClock(const QDateTime &utc)
{
    // A failed activation of timedated can take a while; the time to set
    // names the moment of the call, so the direct setter gets it moved on.
    QElapsedTimer elapsed;
    elapsed.start();
    TimedatedClockSetter::Outcome outcome = m_timedated->trySet(utc);
    if (outcome.serviceMissing && m_direct)
        return m_direct->setSystemClock(utc.addMSecs(elapsed.elapsed()));
    return outcome.result;
}

std::unique_ptr<ClockSetter> MakeSystemClockSetter()
{
    return std::make_unique<TimedatedFirstClockSetter>(TimedatedClockSetter::OnSystemBus(),
                                                       std::make_unique<ClockSettimeSetter>());
}

#endif

} // namespace tocksmith
