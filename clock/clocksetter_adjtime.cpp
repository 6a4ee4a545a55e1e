#include "clocksetter_adjtime.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/timex.h>

namespace tocksmith {

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;

std::int64_t RealtimeNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

} // namespace

QString MissingRightText()
{
    // Reached only where the desktop's own way, asking systemd-timedated,
    // was not there: say that way first, then the right a program can be given.
    const QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return QStringLiteral("The program lacks the right to set the system clock. The desktop's way is the "
                          "system time service, systemd-timedated, which asks for your authorisation: "
                          "install and start it (package systemd), or give the program the right with "
                          "sudo setcap cap_sys_time+ep %1")
        .arg(program.isEmpty() ? QStringLiteral("PROGRAM") : program);
}

ClockStep ClockStepFor(std::int64_t offsetNs)
{
    ClockStep step{offsetNs / kNsPerSecond, offsetNs % kNsPerSecond};
    if (step.nanoseconds < 0) {
        step.seconds -= 1;
        step.nanoseconds += kNsPerSecond;
    }
    return step;
}

ClockSetResult AdjtimeClockSetter::setSystemClock(const QDateTime &utc)
{
    if (!utc.isValid())
        return {ClockSetOutcome::Refused, QStringLiteral("The time to set is not a valid date and time.")};

    const ClockStep step = ClockStepFor(utc.toMSecsSinceEpoch() * 1000000 - RealtimeNs());
    timex tx{};
    tx.modes = ADJ_SETOFFSET | ADJ_NANO;
    tx.time.tv_sec = static_cast<time_t>(step.seconds);
    tx.time.tv_usec = static_cast<suseconds_t>(step.nanoseconds); // nanoseconds under ADJ_NANO
    if (clock_adjtime(CLOCK_REALTIME, &tx) >= 0)
        return {ClockSetOutcome::Set};

    const int err = errno;
    if (err == EPERM)
        return {ClockSetOutcome::Refused, MissingRightText()};
    if (err == EINVAL)
        return {ClockSetOutcome::Refused,
                QStringLiteral("The system does not accept %1 as its time.")
                    .arg(utc.toString(Qt::ISODateWithMs))};
    return {ClockSetOutcome::Refused, QString::fromLocal8Bit(std::strerror(err))};
}

} // namespace tocksmith
