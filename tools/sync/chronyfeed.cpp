#include "chronyfeed.h"

namespace tocksmith {

ChronySample ChronySampleFor(const TimeSample &sample)
{
    ChronySample out;
    out.systemTime = std::chrono::time_point_cast<std::chrono::system_clock::duration>(sample.systemAtMarker);
    out.offsetSeconds = sample.offsetSeconds();
    out.leap = sample.leap == 1 ? ChronyLeap::InsertSecond
        : sample.leap == 2      ? ChronyLeap::DeleteSecond
                                : ChronyLeap::Normal;
    return out;
}

QString ChronyFeed::takeSample(const TimeSample &sample)
{
    if (m_sink.send(ChronySampleFor(sample)))
        return {};
    return m_sink.errorText();
}

} // namespace tocksmith
