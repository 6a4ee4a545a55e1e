// One clock offset from several seconds of a call.
//
// Each on-time marker gives a sample: the instant its line names minus the
// system clock at the marker's arrival (seconds; positive when the system
// clock is behind). Single seconds scatter with the line's jitter and now and
// then one is far out (a late read, a line decoded a second wrong), so the
// samples are sorted, those furthest from the median are dropped until about
// 60 % remain, and the rest are averaged. A sample that is not a finite
// number, or is further out than any clock could be, is dropped before that.
#pragma once

#include <chrono>
#include <span>
#include <vector>

namespace tocksmith {

struct FilteredOffset {
    double offset = 0;   // seconds; 0 when no sample was usable
    int samples = 0;     // samples kept and averaged
    double spreadMs = 0; // largest minus smallest kept sample, milliseconds
    double stddevMs = 0; // the kept samples' standard deviation (n - 1), milliseconds
};

// About 317 years: beyond any clock this program could be asked to correct.
inline constexpr double kMaxSampleOffsetSeconds = 1e10;

// Of n usable samples, n - floor(2n / 5) are kept: 1 of 1, 2 of 2, 2 of 3,
// 3 of 5, 6 of 10, 12 of 20.
int KeptSampleCount(int usable);

FilteredOffset FilterOffsets(std::span<const double> offsetsSeconds);

// Collects a call's samples as they come.
class SampleFilter {
public:
    void add(double offsetSeconds);
    void add(std::chrono::nanoseconds offset);
    void clear() { m_offsets.clear(); }
    // Samples added so far, the unusable ones included.
    int added() const { return static_cast<int>(m_offsets.size()); }
    FilteredOffset result() const { return FilterOffsets(m_offsets); }

private:
    std::vector<double> m_offsets;
};

} // namespace tocksmith
