// Setting the clock through systemd-timedated on the system bus, the way a
// desktop's date and time settings do: SetTime with the UTC time in
// microseconds, absolute, and interactive so that polkit may ask the user for
// authorisation. The call blocks until timedated answers; its timeout is long
// enough for a person to answer the authorisation dialog, and timedated itself
// adds the time spent there to the time it sets.
#pragma once

#include "clocksetter.h"

#include <QDBusConnection>

#include <memory>

namespace tocksmith {

class TimedatedClockSetter final : public ClockSetter {
public:
    static constexpr int kDefaultTimeoutMs = 120000;

    explicit TimedatedClockSetter(QDBusConnection bus, int timeoutMs = kDefaultTimeoutMs);
    // Closes the connection when it is one this program made for itself
    // (see ConnectSystemBus): no D-Bus work is left once the setter has gone.
    ~TimedatedClockSetter();
    TimedatedClockSetter(const TimedatedClockSetter &) = delete;
    TimedatedClockSetter &operator=(const TimedatedClockSetter &) = delete;

    // The setter the program uses: its own connection to the system bus.
    static std::unique_ptr<TimedatedClockSetter> OnSystemBus();

    struct Outcome {
        ClockSetResult result;
        // timedated is not on the bus and cannot be started: another way of
        // setting the clock may be tried. Nothing was refused.
        bool serviceMissing = false;
    };
    Outcome trySet(const QDateTime &utc);

    ClockSetResult setSystemClock(const QDateTime &utc) override { return trySet(utc).result; }

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
    QString m_ownConnection; // the name to close on destruction, if any
};

} // namespace tocksmith
