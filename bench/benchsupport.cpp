#include "benchsupport.h"

#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <time.h>

namespace tocksmith::bench {

namespace {

std::int64_t Now(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

std::int64_t SteadyNs()
{
    return Now(CLOCK_MONOTONIC);
}

std::int64_t RealtimeNs()
{
    return Now(CLOCK_REALTIME);
}

std::int64_t ProcessCpuNs()
{
    return Now(CLOCK_PROCESS_CPUTIME_ID);
}

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Median(std::vector<double> values)
{
    return Percentile(std::move(values), 50);
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p / 100 * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

const char *PumpName(PumpKind kind)
{
    return kind == PumpKind::Sleeping ? "sleeping waits" : "polling reference";
}

const char *PortName(PortKind kind)
{
    return kind == PortKind::ReaderThread ? "reader thread" : "event loop (old)";
}

} // namespace tocksmith::bench
