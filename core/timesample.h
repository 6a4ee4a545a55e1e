// One second of a call: when the on-time marker arrived by the system clock,
// and the instant its line named. A call yields one sample per line it uses;
// the session's offset is filtered from them, and the sinks the session was
// given (chronyd's SOCK socket, an NTP shared-memory segment) take them as
// they come, each right after its marker, because chronyd ignores stale
// samples. Both instants keep the nanoseconds of the arrival stamp: nothing
// on the way may round them.
#pragma once

#include "clock.h"
#include "leap.h"

#include <QString>

#include <functional>
#include <vector>

namespace tocksmith {

struct TimeSample {
    UtcTime systemAtMarker{}; // the system clock when the marker arrived
    UtcTime serviceUtc{};     // the instant the line named (POSIX scale)
    Leap leap = LeapNone;     // the line's leap warning
    bool calibrated = false;  // the service had measured the line's delay
    // How far this one second may be off (ms, 95 %) by what the daemon
    // cannot see from the seconds' scatter: the line's delay the service
    // did not measure, the calibration's residual, the stamp.
    double uncertaintyMs = 0;

    // Service UTC minus the system clock at the marker: positive when the
    // system clock is behind. The one place a sample's offset is made.
    std::chrono::nanoseconds offset() const { return serviceUtc - systemAtMarker; }
    double offsetSeconds() const { return std::chrono::duration<double>(offset()).count(); }
};

// Takes each sample the moment the capture has it. Returns an empty text, or
// why the sample could not be passed on (the session then fails the call).
class TimeSampleSink {
public:
    virtual ~TimeSampleSink() = default;
    virtual QString takeSample(const TimeSample &sample) = 0;
    // How many samples one call hands this sink at best; the call stays
    // on the line until it has.
    virtual int samplesWanted() const { return 0; }
    // The fewest with which the sink still makes use of a call, one
    // measurement of its own: a call that runs out of time with these has
    // served it.
    virtual int samplesNeeded() const { return samplesWanted(); }
};

// The sinks a call feeds, in order. Each sample goes to one after another;
// the first that refuses it fails the call, and the ones after it never see
// that sample.
using SampleSinks = std::vector<std::reference_wrapper<TimeSampleSink>>;

} // namespace tocksmith
