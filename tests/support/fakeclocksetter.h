// A clock setter that sets nothing: it keeps each value it is handed, with
// the system clock at the moment it was handed, and answers as told.
#pragma once

#include "clocksetter.h"

#include <QDateTime>
#include <QList>

namespace tocksmith::test {

class FakeClockSetter : public ClockSetter {
public:
    ClockSetResult setSystemClock(const QDateTime &utc) override
    {
        calls << utc;
        systemUtcAtCalls << QDateTime::currentDateTimeUtc();
        return answer;
    }

    ClockSetResult answer{true, {}};
    QList<QDateTime> calls;
    QList<QDateTime> systemUtcAtCalls; // the real system clock, one per call
};

} // namespace tocksmith::test
