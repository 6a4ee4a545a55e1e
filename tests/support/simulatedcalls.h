// A month of calls as a machine with a modem would record them, for the
// history window's tests and screenshots: a daily unattended call that sets
// the clock shortly after midnight, a clock that falls behind steadily in
// between, a few calls from the window that only measured, and the failures
// a telephone line has (a busy day with no set, a retry that got through).
// The offsets carry a little noise, the same for the same seed.
#pragma once

#include "callrecord.h"

#include <QDateTime>
#include <QList>

namespace tocksmith::test {

struct SimulatedMonth {
    QDateTime firstDay = QDateTime(QDate(2026, 11, 16), QTime(0, 0), Qt::UTC); // midnight of the first call
    int days = 30;
    double driftSecondsPerDay = 0.432; // positive: the clock falls behind
    double noiseSeconds = 0.0004;      // each offset within this of the truth
    unsigned seed = 1;
};

// Oldest first, as CallRecord reads them.
QList<CallEntry> SimulatedMonthOfCalls(const SimulatedMonth &month = {});

} // namespace tocksmith::test
