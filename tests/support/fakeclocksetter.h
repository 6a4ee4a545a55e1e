// A clock setter that sets nothing: it keeps each value it is handed, with
// the system clock at the moment it was handed, and answers as told, at once
// or, for an answer marked pending, later when the test says. Its automatic
// time synchronisation is off unless told otherwise.
#pragma once

#include "clocksetter.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <functional>
#include <utility>

namespace tocksmith::test {

class FakeClockSetter : public ClockSetter {
public:
    ClockSetResult setSystemClock(const QDateTime &utc) override
    {
        calls << utc;
        systemUtcAtCalls << QDateTime::currentDateTimeUtc();
        order << QStringLiteral("set");
        if (onSet)
            onSet();
        pendingChange = answer.outcome == ClockSetOutcome::Pending;
        return answer;
    }
    bool automaticSyncOn() override { return automaticSync; }
    ClockSetResult turnOffAutomaticSync() override
    {
        order << QStringLiteral("turn off");
        if (turnOffAnswer.ok())
            automaticSync = false;
        return turnOffAnswer;
    }

    bool changePending() const override { return pendingChange; }
    void whenPendingChangeAnswers(LateAnswer handler) override { lateAnswer = std::move(handler); }
    // The answer to a change that was answered as pending, as it would come
    // from the event loop.
    void answerLate(const ClockSetResult &result)
    {
        pendingChange = false;
        if (LateAnswer handler = std::exchange(lateAnswer, nullptr))
            handler(result);
    }

    ClockSetResult answer{ClockSetOutcome::Set}; // pending: answered later by answerLate
    bool pendingChange = false;
    LateAnswer lateAnswer;
    QList<QDateTime> calls;
    QList<QDateTime> systemUtcAtCalls; // the real system clock, one per call
    bool automaticSync = false;
    ClockSetResult turnOffAnswer{ClockSetOutcome::Set};
    QStringList order;           // "turn off", "set" as they came
    std::function<void()> onSet; // runs inside each set, e.g. to look at the window
};

// A setter that passes everything on to the one in use, for a context made
// before its real setter (one on a bus the test starts later); with none in
// use it may not set the clock.
class ClockSetterRelay final : public ClockSetter {
public:
    // Puts a setter in use for its own lifetime, and back the one before.
    class Use {
    public:
        Use(ClockSetterRelay &relay, ClockSetter &setter)
            : m_relay(relay),
              m_previous(std::exchange(relay.m_target, &setter))
        {
        }
        ~Use() { m_relay.m_target = m_previous; }
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        ClockSetterRelay &m_relay;
        ClockSetter *m_previous;
    };

    ClockSetResult setSystemClock(const QDateTime &utc) override { return m_target->setSystemClock(utc); }
    bool automaticSyncOn() override { return m_target->automaticSyncOn(); }
    ClockSetResult turnOffAutomaticSync() override { return m_target->turnOffAutomaticSync(); }
    bool changePending() const override { return m_target->changePending(); }
    void whenPendingChangeAnswers(LateAnswer handler) override
    {
        m_target->whenPendingChangeAnswers(std::move(handler));
    }
    bool canSet() const override { return m_target->canSet(); }

private:
    NoClockSetter m_none;
    ClockSetter *m_target = &m_none;
};

} // namespace tocksmith::test
