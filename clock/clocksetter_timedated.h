// Setting the clock through systemd-timedated on the system bus, the way a
// desktop's date and time settings do: SetTime, interactive so that polkit may
// ask the user for authorisation. timedated runs the call again once the user
// has answered the dialog, so the value sent is a step relative to the clock
// (the instant to set minus the system time, read just before the call):
// timedated adds it to its clock of the moment it applies it, and the time
// spent at the dialog does not make the clock late.
//
// The timeout is long enough for a person to answer the dialog. The calls
// are made asynchronously and their answers awaited with the event pump's
// sleeping wait, so that the window goes on meanwhile.
//
// A dialog can outlast any wait, and timedated applies the change whenever
// it is authorised, answering only then. So a SetTime is never abandoned:
// past the wait it is reported as pending, stays in flight without a D-Bus
// timeout, refuses any further change meanwhile, and its answer goes to the
// late-answer handler when it comes. Two relative steps can never both land.
//
// SetNTP(false) is answered once timedated has queued the stop job of the
// NTP unit; until that job ends, timedated still reports NTP on and refuses
// SetTime ("Previous request is not finished, refusing.", under the same
// error name as automatic synchronisation being on). So after SetNTP the
// setter waits, on the pump, for the NTP property to read false (woken by
// its PropertiesChanged, and looking again now and then), and a SetTime
// refused that way (a job of another program, or a timedated whose NTP
// reads false early) is tried again as the job ends, the instant moved on
// by the wait. Both waits end at the handover limit with a reason.
#pragma once

#include "clock.h"
#include "clocksetter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <memory>
#include <optional>

namespace tocksmith {

class PropertyWatch;

class TimedatedClockSetter final : public ClockSetter {
public:
    static constexpr int kDefaultTimeoutMs = 120000;
    // How long the NTP unit may take to stop. chronyd and systemd-timesyncd
    // stop within a second; a job still running after this is stuck on
    // something the user must look at, and nothing is set.
    static constexpr MonoTime kDefaultHandoverLimit = std::chrono::seconds(30);

    // Answers are awaited with this pump and clock, which outlive the setter.
    TimedatedClockSetter(QDBusConnection bus, EventPump &pump, const Clock &clock,
                         int timeoutMs = kDefaultTimeoutMs);
    // Closes the connection when it is one this program made for itself
    // (see ConnectSystemBus): no D-Bus work is left once the setter has gone.
    ~TimedatedClockSetter();
    TimedatedClockSetter(const TimedatedClockSetter &) = delete;
    TimedatedClockSetter &operator=(const TimedatedClockSetter &) = delete;

    // The setter the program uses: its own connection to the system bus.
    static std::unique_ptr<TimedatedClockSetter> OnSystemBus(EventPump &pump, const Clock &clock);

    void setHandoverLimit(MonoTime limit) { m_handoverLimit = limit; }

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
    // One SetTime to utc: its answer, or nullopt when it is left pending.
    std::optional<QDBusMessage> askToSet(const QDateTime &utc);
    // SetTime on the pump: its answer, or nullopt when the wait ended first.
    std::optional<QDBusMessage> awaitSet(const QDBusMessage &call);
    void pendingSetAnswered();
    // Sleeps until timedated's properties change or it is time to look
    // again; false, at once, when the deadline has passed.
    bool awaitJobEnd(PropertyWatch &watch, MonoTime deadline);

    QDBusConnection m_bus;
    int m_timeoutMs;
    QString m_ownConnection; // the name to close on destruction, if any
    MonoTime m_handoverLimit = kDefaultHandoverLimit;
    EventPump &m_pump;
    const Clock &m_clock;
    std::unique_ptr<QDBusPendingCallWatcher> m_pendingSet; // a SetTime past the wait
    LateAnswer m_lateAnswer;
};

} // namespace tocksmith
