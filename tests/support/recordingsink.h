// A sample sink that keeps every sample a call hands it: it wants `wanted`
// of a call (and `needed` of them for a measurement of its own, as many when
// unset), refuses each with `refusal` when that is set, and, given a clock,
// notes when each came on the system clock and on the elapsed clock.
#pragma once

#include "clock.h"
#include "timesample.h"

#include <QList>
#include <QString>
#include <optional>

namespace tocksmith::test {

struct RecordingSink : TimeSampleSink {
    QString takeSample(const TimeSample &sample) override
    {
        samples << sample;
        if (clock) {
            arrivals << clock->systemTime();
            elapsedArrivals << clock->monotonic();
        }
        return refusal;
    }
    int samplesWanted() const override { return wanted; }
    int samplesNeeded() const override { return needed.value_or(wanted); }

    const Clock *clock = nullptr;
    int wanted = 0;
    std::optional<int> needed;
    QString refusal;
    QList<TimeSample> samples;
    QList<UtcTime> arrivals; // the system clock when each sample was taken
    QList<MonoTime> elapsedArrivals;
};

} // namespace tocksmith::test
