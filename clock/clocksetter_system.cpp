#include "clocksetter_system.h"

#ifdef Q_OS_WIN
#include "clocksetter_windows.h"
#include "windowsclocksetter.h"

#include <QCoreApplication>
#include <QDir>
#else
#include "clocksetter_adjtime.h"
#include "clocksetter_timedated.h"
#endif

namespace tocksmith {

#ifdef Q_OS_WIN

std::unique_ptr<ClockSetter> MakeSystemClockSetter(EventPump &pump, const Clock &clock, RightsPrompt prompt)
{
    // The console helper beside the window program.
    const QString helper = prompt == RightsPrompt::Offered
        ? QDir::toNativeSeparators(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tocksmith-sync.exe")))
        : QString();
    return std::make_unique<WindowsClockSetter>(MakeSystemWindowsTimeCalls(), pump, clock, helper);
}

#else

TimedatedFirstClockSetter::TimedatedFirstClockSetter(std::unique_ptr<TimedatedClockSetter> timedated,
                                                     std::unique_ptr<ClockSetter> direct, const Clock &clock)
    : m_timedated(std::move(timedated)),
      m_direct(std::move(direct)),
      m_clock(clock)
{
}

TimedatedFirstClockSetter::~TimedatedFirstClockSetter() = default;

ClockSetResult TimedatedFirstClockSetter::setSystemClock(const QDateTime &utc)
{
    // A failed activation of timedated can take a while; the time to set
    // names the moment of the call, so the direct setter gets it moved on,
    // measured on the clock that ages the received time.
    const MonoTime start = m_clock.monotonic();
    TimedatedClockSetter::Outcome outcome = m_timedated->trySet(utc);
    if (outcome.serviceMissing && m_direct) {
        const auto elapsed = std::chrono::round<std::chrono::milliseconds>(m_clock.monotonic() - start);
        return m_direct->setSystemClock(utc.addMSecs(elapsed.count()));
    }
    return outcome.result;
}

bool TimedatedFirstClockSetter::automaticSyncOn()
{
    return m_timedated->automaticSyncOn();
}

ClockSetResult TimedatedFirstClockSetter::turnOffAutomaticSync()
{
    return m_timedated->turnOffAutomaticSync();
}

bool TimedatedFirstClockSetter::changePending() const
{
    return m_timedated->changePending();
}

void TimedatedFirstClockSetter::whenPendingChangeAnswers(LateAnswer handler)
{
    m_timedated->whenPendingChangeAnswers(std::move(handler));
}

std::unique_ptr<ClockSetter> MakeSystemClockSetter(EventPump &pump, const Clock &clock, RightsPrompt)
{
    auto timedated = TimedatedClockSetter::OnSystemBus(pump, clock);
    return std::make_unique<TimedatedFirstClockSetter>(std::move(timedated),
                                                       std::make_unique<AdjtimeClockSetter>(), clock);
}

#endif

} // namespace tocksmith
