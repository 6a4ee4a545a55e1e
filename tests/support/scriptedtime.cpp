#include "scriptedtime.h"

#include <QTimeZone>

namespace tocksmith::test {

ScriptedTime::ScriptedTime(QDateTime utcAtZero)
    : m_utcAtZero(std::move(utcAtZero))
{
}

UtcTime ScriptedTime::systemTime() const
{
    const auto slewed = std::chrono::duration_cast<MonoTime>((m_now - m_slewSince) * m_slewRate);
    return ToUtcTime(m_utcAtZero) + m_now + m_systemStep + slewed;
}

void ScriptedTime::slewSystemClock(double rate)
{
    m_systemStep += std::chrono::duration_cast<MonoTime>((m_now - m_slewSince) * m_slewRate);
    m_slewSince = m_now;
    m_slewRate = rate;
}

void ScriptedTime::at(MonoTime t, std::function<void()> fn)
{
    m_actions.emplace(t, std::move(fn));
}

void ScriptedTime::runDue()
{
    // An action may schedule more actions, or run a nested wait that moves
    // time; take one at a time.
    while (!m_actions.empty() && m_actions.begin()->first <= m_now) {
        auto fn = std::move(m_actions.begin()->second);
        m_actions.erase(m_actions.begin());
        fn();
    }
}

void ScriptedTime::processEvents()
{
    ++processCalls;
    runDue();
}

void ScriptedTime::waitForEvents(MonoTime deadline)
{
    ++processCalls;
    if (!m_actions.empty() && m_actions.begin()->first <= m_now) {
        runDue();
        return;
    }
    if (!m_actions.empty() && m_actions.begin()->first <= deadline) {
        m_now = m_actions.begin()->first;
        runDue();
        return;
    }
    if (deadline > m_now)
        m_now = deadline;
}

} // namespace tocksmith::test
