// The per-call offset from several seconds of samples: which samples are
// kept, what their average and spread are, and what is thrown away first.
#include "samplefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace tocksmith;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SampleFilter, KeepsTheSamplesNearestTheMedianAndAveragesThem)
{
    struct Case {
        const char *name;
        std::vector<double> offsets;
        double offset;
        int samples;
        double spreadMs;
    };
    const Case cases[] = {
        {"no samples", {}, 0, 0, 0},
        {"one sample", {0.213}, 0.213, 1, 0},
        {"two samples are both kept", {0.210, 0.216}, 0.213, 2, 6},
        {"three: the one furthest out goes", {0.210, 0.212, 0.300}, 0.211, 2, 2},
        {"a far outlier and the next furthest go", {0.212, 5.0, 0.210, 0.213, 0.211}, 0.212, 3, 2},
        {"outliers on both sides",
         {-3.0, 0.101, 0.099, 0.100, 0.102, 0.098, 0.1, 0.103, 0.097, 7.0},
         0.1,
         6,
         4},
        {"the cluster wins over 40 % outliers on one side", {1, 1, 3, 1, 3, 1, 3, 1, 1, 3}, 1, 6, 0},
        {"negative offsets: the system clock is ahead", {-0.402, -0.398, -0.4, -0.9}, -0.4, 3, 4},
        {"equally far on both sides: the high end goes", {0.0, 0.1, 0.2}, 0.05, 2, 100},
        {"not a number and infinities are dropped", {kNan, 0.25, kInf, -kInf}, 0.25, 1, 0},
        {"nothing usable", {kNan, kInf, -kNan}, 0, 0, 0},
        {"beyond any clock is dropped", {2e10, -1e300, 0.5}, 0.5, 1, 0},
        // A clock decades wrong still averages to the microsecond.
        {"large offsets close together", {-1.6e9 - 0.001, -1.6e9 + 0.001, -1.6e9}, -1.6e9 - 0.0005, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FilteredOffset r = FilterOffsets(c.offsets);
        EXPECT_EQ(r.samples, c.samples);
        EXPECT_NEAR(r.offset, c.offset, 1e-6);
        EXPECT_NEAR(r.spreadMs, c.spreadMs, 1e-3);
    }
}

TEST(SampleFilter, TellsTheKeptSamplesStandardDeviation)
{
    EXPECT_EQ(FilterOffsets(std::vector<double>{0.5}).stddevMs, 0);
    // Kept: 0.210, 0.212, 0.214 (the far one goes): 2 ms about their mean.
    EXPECT_NEAR(FilterOffsets(std::vector<double>{0.210, 0.212, 0.214, 0.900}).stddevMs, 2.0, 1e-6);
    // A clock decades wrong keeps the microseconds of its scatter.
    EXPECT_NEAR(FilterOffsets(std::vector<double>{-1.6e9 - 0.001, -1.6e9 + 0.001}).stddevMs, 1.4142, 1e-2);
}

TEST(SampleFilter, AboutSixtyPercentAreKept)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1},  {2, 2},  {3, 2},  {4, 3},
                                         {5, 3}, {10, 6}, {12, 8}, {20, 12}};
    for (const auto &[usable, kept] : cases) {
        EXPECT_EQ(KeptSampleCount(usable), kept) << usable;
        std::vector<double> offsets;
        for (int i = 0; i < usable; ++i)
            offsets.push_back(0.001 * i);
        // Unusable samples do not count towards the share.
        offsets.push_back(kNan);
        EXPECT_EQ(FilterOffsets(offsets).samples, kept) << usable;
    }
}

TEST(SampleFilter, OrderOfArrivalDoesNotMatter)
{
    std::vector<double> offsets = {0.31, 0.305, 0.3, 0.9, 0.302, -0.2, 0.3, 0.301, 0.299, 0.33, kNan};
    const FilteredOffset first = FilterOffsets(offsets);
    std::mt19937 random(12);
    for (int i = 0; i < 20; ++i) {
        std::shuffle(offsets.begin(), offsets.end(), random);
        const FilteredOffset again = FilterOffsets(offsets);
        EXPECT_EQ(again.samples, first.samples);
        EXPECT_NEAR(again.offset, first.offset, 1e-12);
        EXPECT_NEAR(again.spreadMs, first.spreadMs, 1e-9);
    }
}

TEST(SampleFilter, CollectsSecondsAsTheyCome)
{
    using namespace std::chrono;
    SampleFilter filter;
    EXPECT_EQ(filter.result().samples, 0);
    filter.add(nanoseconds(212'000'000));
    filter.add(0.214);
    filter.add(milliseconds(-3000)); // a line decoded three seconds wrong
    filter.add(kNan);
    EXPECT_EQ(filter.added(), 4);
    const FilteredOffset r = filter.result();
    EXPECT_EQ(r.samples, 2);
    EXPECT_NEAR(r.offset, 0.213, 1e-9);
    EXPECT_NEAR(r.spreadMs, 2, 1e-6);
    filter.clear();
    EXPECT_EQ(filter.added(), 0);
    EXPECT_EQ(filter.result().samples, 0);
}

} // namespace
