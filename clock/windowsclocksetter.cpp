#include "windowsclocksetter.h"

#include <QRegularExpression>

namespace tocksmith {

namespace {

const QString kNoRight =
    QStringLiteral("The program lacks the right to set the system clock; run it as an administrator.");

QString FromSystem(const std::string &text)
{
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}

} // namespace

QString StepClockArgument(double stepSeconds)
{
    // With "=": a negative step is no option of its own.
    return QStringLiteral("%1=%2").arg(QLatin1String(kStepClockOption), QString::number(stepSeconds, 'f', 6));
}

UtcClockTime ToUtcClockTime(const QDateTime &utc)
{
    const QDateTime u = utc.toUTC();
    return {u.date().year(),   u.date().month(),  u.date().day(), u.time().hour(),
            u.time().minute(), u.time().second(), u.time().msec()};
}

WindowsClockSetter::WindowsClockSetter(std::unique_ptr<WindowsTimeCalls> calls, EventPump &pump,
                                       const Clock &clock, QString helper)
    : m_calls(std::move(calls)),
      m_pump(pump),
      m_clock(clock),
      m_helper(std::move(helper))
{
}

ClockSetResult WindowsClockSetter::setSystemClock(const QDateTime &utc)
{
    if (!utc.isValid())
        return {ClockSetOutcome::Refused, QStringLiteral("The time to set is not a valid date and time.")};
    bool noRight = false;
    ClockSetResult result = setWithOwnRights(utc, noRight);
    if (result.ok() || !noRight || m_helper.isEmpty())
        return result;
    return setAsAdministrator(utc);
}

ClockSetResult WindowsClockSetter::setWithOwnRights(const QDateTime &utc, bool &noRight)
{
    std::string error;
    const WindowsTimeCalls::Privilege privilege = m_calls->enableSystemTimePrivilege(error);
    if (privilege == WindowsTimeCalls::Privilege::NotHeld) {
        noRight = true;
        return {ClockSetOutcome::Refused, kNoRight};
    }
    // Whether the privilege could be looked at or not, the call tells.
    const WindowsTimeCalls::Outcome set = m_calls->setSystemTime(ToUtcClockTime(utc));
    if (privilege == WindowsTimeCalls::Privilege::Enabled)
        m_calls->restoreSystemTimePrivilege();
    if (set.ok)
        return {ClockSetOutcome::Set};
    noRight = set.noRight;
    return {ClockSetOutcome::Refused, set.noRight ? kNoRight : FromSystem(set.error)};
}

ClockSetResult WindowsClockSetter::setAsAdministrator(const QDateTime &utc)
{
    // Its name as the user knows it, whichever separators the path has.
    const QString helperName = m_helper.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    // Read last, so that nothing but the prompt comes between the reading
    // and the helper's own.
    const double step = std::chrono::duration<double>(ToUtcTime(utc) - m_clock.systemTime()).count();
    m_calls->startElevated(m_helper.toStdWString(), StepClockArgument(step).toStdWString());
    WindowsTimeCalls::Elevation elevation = m_calls->elevation();
    while (elevation.state == WindowsTimeCalls::Elevation::State::Running) {
        m_pump.waitForEvents(m_clock.monotonic() + kElevationLook);
        elevation = m_calls->elevation();
    }
    using State = WindowsTimeCalls::Elevation::State;
    switch (elevation.state) {
    case State::Ended:
        if (elevation.exitCode == ClockStepSet)
            return {ClockSetOutcome::Set};
        if (elevation.exitCode == ClockStepNotSet)
            return {ClockSetOutcome::Refused,
                    QStringLiteral("Windows refused to change the system time, even with administrator "
                                   "rights.")};
        return {ClockSetOutcome::Refused,
                QStringLiteral("%1 ended with status %2 instead of setting the clock.")
                    .arg(helperName)
                    .arg(elevation.exitCode)};
    case State::Declined:
        return {ClockSetOutcome::Refused,
                QStringLiteral("Administrator rights to change the system time were refused.")};
    case State::Failed:
        return {ClockSetOutcome::Refused,
                QStringLiteral("%1 could not be started with administrator rights: %2")
                    .arg(helperName, FromSystem(elevation.error))};
    case State::Running: break;
    }
    return {ClockSetOutcome::Refused, kNoRight};
}

} // namespace tocksmith
