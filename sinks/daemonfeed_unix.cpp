#include "daemonfeed.h"

#include "chronysock.h"
#include "ntpshm.h"

namespace tocksmith {

OpenedFeed OpenChronySockFeed(const QString &path, int samplesPerCall)
{
    auto sink = std::make_unique<ChronySockSink>(path, samplesPerCall);
    if (!sink->open())
        return {nullptr, sink->errorText()};
    return {std::move(sink), {}};
}

OpenedFeed OpenNtpShmFeed(int unit, int samplesPerCall)
{
    auto sink = std::make_unique<NtpShmSink>(unit, samplesPerCall);
    if (!sink->open())
        return {nullptr, sink->errorText()};
    return {std::move(sink), {}};
}

} // namespace tocksmith
