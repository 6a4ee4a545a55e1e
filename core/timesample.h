// One second of a call: when the on-time marker arrived by the system clock,
// and how far the service's time was from it. A call yields one sample per
// line it uses; the session's offset is filtered from them, and sinks beyond
// the clock (chronyd's SOCK socket, the call record) take them as they come,
// each right after its marker, because chronyd ignores stale samples.
#pragma once

#include <QDateTime>

namespace tocksmith {

struct TimeSample {
    QDateTime systemUtcAtMarker; // the system's UTC clock when the marker arrived
    double offsetSeconds = 0;    // service UTC minus systemUtcAtMarker
    int leap = 0;                // the line's leap flag: 0 none, 1 insert, 2 delete
    bool calibrated = false;     // the marker was '#'
};

// Takes each sample the moment the capture has it. Returns an empty text, or
// why the sample could not be passed on (the session then fails the call).
class TimeSampleSink {
public:
    virtual ~TimeSampleSink() = default;
    virtual QString takeSample(const TimeSample &sample) = 0;
};

} // namespace tocksmith
