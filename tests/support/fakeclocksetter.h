// A clock setter that sets nothing: it keeps each value it is handed, with
// the system clock at the moment it was handed, and answers as told. Its
// automatic time synchronisation is off unless told otherwise.
#pragma once

#include "clocksetter.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <functional>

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
        return answer;
    }
    bool automaticSyncOn() override { return automaticSync; }
    ClockSetResult turnOffAutomaticSync() override
    {
        order << QStringLiteral("turn off");
        if (turnOffAnswer.ok)
            automaticSync = false;
        return turnOffAnswer;
    }

    ClockSetResult answer{true, {}};
    QList<QDateTime> calls;
    QList<QDateTime> systemUtcAtCalls; // the real system clock, one per call
    bool automaticSync = false;
    ClockSetResult turnOffAnswer{true, {}};
    QStringList order;           // "turn off", "set" as they came
    std::function<void()> onSet; // runs inside each set, e.g. to look at the window
};

} // namespace tocksmith::test
