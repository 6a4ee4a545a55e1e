// Setting the clock through systemd-timedated on the system bus, the way a
// desktop's date and time settings do: SetTime, interactive so that polkit may
// ask the user for authorisation. timedated runs the call again once the user
// has answered the dialog, so the value sent is a step relative to the clock
// (the instant to set minus the system time, read just before the call):
// timedated adds it to its clock of the moment it applies it, and the time
// spent at the dialog does not make the clock late.
//
// The timeout is long enough for a person to answer the dialog. Given an
// event pump, the calls are made asynchronously and their answers awaited
// with the pump's sleeping wait, so that the window goes on meanwhile;
// without one they block.
//
// A dialog can outlast any wait, and timedated applies the change whenever
// it is authorised, answering only then. So a SetTime is never abandoned:
// past the wait it is reported as pending, stays in flight without a D-Bus
// timeout, refuses any further change meanwhile, and its answer goes to the
// late-answer handler when it comes. Two relative steps can never both land.
#pragma once

#include "clocksetter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <memory>

namespace tocksmith {

class Clock;
class EventPump;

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

    // Await the answers with this pump and clock, which outlive the setter.
    void awaitWith(EventPump *pump, const Clock *clock);

    struct Outcome {
        ClockSetResult result;
        // timedated is not on the bus and cannot be started: another way of
        // setting the clock may be tried. Nothing was refused.
        bool serviceMissing = false;
    };
    Outcome trySet(const QDateTime &utc);

    ClockSetResult setSystemClock(const QDateTime &utc) override { return trySet(utc).result; }
    // timedated's NTP property; false when it cannot be read.
    bool automaticSyncOn() override;
    // SetNTP(false), interactive.
    ClockSetResult turnOffAutomaticSync() override;

    bool changePending() const override { return m_pendingSet != nullptr; }
    void whenPendingChangeAnswers(LateAnswer handler) override { m_lateAnswer = std::move(handler); }

private:
    QDBusMessage callAndAwait(const QDBusMessage &call, int timeoutMs);
    // SetTime on the pump: its outcome, or pending when the wait ended first.
    Outcome awaitSet(const QDBusMessage &call);
    void pendingSetAnswered();

    QDBusConnection m_bus;
    int m_timeoutMs;
    QString m_ownConnection; // the name to close on destruction, if any
    EventPump *m_pump = nullptr;
    const Clock *m_clock = nullptr;
    std::unique_ptr<QDBusPendingCallWatcher> m_pendingSet; // a SetTime past the wait
    LateAnswer m_lateAnswer;
};

} // namespace tocksmith
