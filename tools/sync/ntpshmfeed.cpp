#include "ntpshmfeed.h"

namespace tocksmith {

NtpShmSample NtpShmSampleFor(const TimeSample &sample)
{
    NtpShmSample out;
    out.systemTime = sample.systemAtMarker;
    out.offsetSeconds = sample.offsetSeconds();
    out.leap = sample.leap == 1 ? NtpLeap::InsertSecond
        : sample.leap == 2      ? NtpLeap::DeleteSecond
                                : NtpLeap::Normal;
    out.precision = sample.calibrated ? kCalibratedPrecision : kUncalibratedPrecision;
    return out;
}

QString NtpShmFeed::takeSample(const TimeSample &sample)
{
    if (m_sink.send(NtpShmSampleFor(sample)))
        return {};
    return m_sink.errorText();
}

} // namespace tocksmith
