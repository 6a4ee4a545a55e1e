// The session's samples, each sent on to chronyd's SOCK reference clock the
// moment the capture has it: the session's sample seam over ChronySockSink.
// A call stays on the line until chronyd has had enough of them to make a
// measurement (kChronySamplesPerCall, or what --samples says).
#pragma once

#include "chronysock.h"
#include "timesample.h"

namespace tocksmith {

// A sample converted for chronyd: the system time at the marker (chronyd
// takes microseconds), the offset as is, and the line's leap flag.
ChronySample ChronySampleFor(const TimeSample &sample);

class ChronyFeed final : public TimeSampleSink {
public:
    explicit ChronyFeed(ChronySockSink &sink, int samplesPerCall = kChronySamplesPerCall)
        : m_sink(sink),
          m_samplesPerCall(samplesPerCall)
    {
    }

    // Empty when chronyd took it; else why not, naming the socket.
    QString takeSample(const TimeSample &sample) override;
    int samplesWanted() const override { return m_samplesPerCall; }

private:
    ChronySockSink &m_sink;
    int m_samplesPerCall;
};

} // namespace tocksmith
