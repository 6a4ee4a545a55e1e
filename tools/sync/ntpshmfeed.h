// The session's samples, each written into an NTP daemon's shared-memory
// reference clock the moment the capture has it: the session's sample seam
// over NtpShmSink.
#pragma once

#include "ntpshm.h"
#include "timesample.h"

namespace tocksmith {

// A calibrated NIST call is good to a millisecond or two; without the line's
// delay measured, only to some tens of milliseconds.
inline constexpr int kCalibratedPrecision = -10;  // 2^-10 s, about 1 ms
inline constexpr int kUncalibratedPrecision = -5; // about 31 ms

// A sample converted for the segment: the system time at the marker at the
// sample's full resolution, the offset as is, the line's leap flag, and a
// precision by whether the line was calibrated.
NtpShmSample NtpShmSampleFor(const TimeSample &sample);

class NtpShmFeed final : public TimeSampleSink {
public:
    explicit NtpShmFeed(NtpShmSink &sink, int samplesPerCall)
        : m_sink(sink),
          m_samplesPerCall(samplesPerCall)
    {
    }

    // Empty when the sample was written for a reading daemon; else why not.
    QString takeSample(const TimeSample &sample) override;
    int samplesWanted() const override { return m_samplesPerCall; }

private:
    NtpShmSink &m_sink;
    int m_samplesPerCall;
};

} // namespace tocksmith
