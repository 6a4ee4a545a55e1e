// The session's samples, each sent on to chronyd's SOCK reference clock the
// moment the capture has it: the session's sample seam over ChronySockSink.
#pragma once

#include "chronysock.h"
#include "timesample.h"

namespace tocksmith {

// A sample converted for chronyd: the system time at the marker to the
// microsecond, the offset as is, and the line's leap flag.
ChronySample ChronySampleFor(const TimeSample &sample);

class ChronyFeed final : public TimeSampleSink {
public:
    explicit ChronyFeed(ChronySockSink &sink)
        : m_sink(sink)
    {
    }

    // Empty when chronyd took it; else why not, naming the socket.
    QString takeSample(const TimeSample &sample) override;
    // Whether a call failed because chronyd would not take a sample.
    bool refused() const { return m_refused; }

private:
    ChronySockSink &m_sink;
    bool m_refused = false;
};

} // namespace tocksmith
