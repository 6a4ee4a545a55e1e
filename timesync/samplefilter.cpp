#include "samplefilter.h"

#include <algorithm>
#include <cmath>

namespace tocksmith {

int KeptSampleCount(int usable)
{
    return usable <= 0 ? 0 : usable - (usable * 2) / 5;
}

FilteredOffset FilterOffsets(std::span<const double> offsetsSeconds)
{
    std::vector<double> sorted;
    sorted.reserve(offsetsSeconds.size());
    for (const double offset : offsetsSeconds) {
        if (std::isfinite(offset) && std::abs(offset) <= kMaxSampleOffsetSeconds)
            sorted.push_back(offset);
    }
    if (sorted.empty())
        return {};
    std::sort(sorted.begin(), sorted.end());

    const std::size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    const auto keep = static_cast<std::size_t>(KeptSampleCount(static_cast<int>(n)));
    // Trim from whichever end lies further from the median; on a tie the
    // later (high) end goes, so the result does not depend on input order.
    std::size_t low = 0;
    std::size_t high = n;
    while (high - low > keep) {
        if (sorted[high - 1] - median >= median - sorted[low])
            --high;
        else
            ++low;
    }

    const double smallest = sorted[low];
    const double largest = sorted[high - 1];
    // Summing distances from the smallest keeps the precision of offsets
    // that are large but close together.
    double sum = 0;
    for (std::size_t i = low; i < high; ++i)
        sum += sorted[i] - smallest;
    FilteredOffset result;
    result.samples = static_cast<int>(high - low);
    result.offset = std::clamp(smallest + sum / static_cast<double>(high - low), smallest, largest);
    result.spreadMs = (largest - smallest) * 1000;
    if (high - low > 1) {
        const double mean = sum / static_cast<double>(high - low);
        double squares = 0;
        for (std::size_t i = low; i < high; ++i)
            squares += (sorted[i] - smallest - mean) * (sorted[i] - smallest - mean);
        result.stddevMs = std::sqrt(squares / static_cast<double>(high - low - 1)) * 1000;
    }
    return result;
}

void SampleFilter::add(double offsetSeconds)
{
    m_offsets.push_back(offsetSeconds);
}

void SampleFilter::add(std::chrono::nanoseconds offset)
{
    m_offsets.push_back(std::chrono::duration<double>(offset).count());
}

} // namespace tocksmith
