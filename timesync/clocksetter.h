// Setting the computer's clock. The one real implementation per platform is
// chosen at start-up; tests always inject a fake.
#pragma once

#include <QDateTime>
#include <QString>

namespace tocksmith {

struct ClockSetResult {
    bool ok = false;
    QString reason; // for the user, when !ok
};

class ClockSetter {
public:
    virtual ~ClockSetter() = default;
    // Sets the system clock to the UTC instant, to the millisecond.
    virtual ClockSetResult setSystemClock(const QDateTime &utc) = 0;
};

} // namespace tocksmith
