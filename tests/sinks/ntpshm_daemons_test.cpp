// The NTP shared-memory sink against the real readers, in real time: chronyd
// ("refclock SHM") and NTPsec's ntpd ("refclock shm"), each in the test's own
// IPC namespace, neither touching the clock (chronyd -x; ntpd with its clock
// discipline off; and the test runs without the right to set the clock).
//
// Both daemons take the offset as the clock time minus the receive time, so
// a sink that swaps the two fields, scales the nanoseconds or writes the
// fraction into the wrong field is off by far more than 2 ms, and chronyd
// shows it as local clock minus source: a system behind by 0.4 s reads
// -0.4 s, where ntpd's peer statistics read +0.4 s. chronyd ignores a sample
// whose receive time is older than two polls, so a stale timestamp leaves it
// with none; a wrong layout or a record never marked valid does the same.
#include "chronydprocess.h"
#include "ntpdprocess.h"
#include "ntpshm.h"
#include "privateipc.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

// Unit 0 is root's alone: the tests run as root, as a service feeding it does.
constexpr int kUnit = 0;
// One sample a second, as a call gives them, until the daemon has measured.
constexpr auto kSampleInterval = 1s;
constexpr int kMostSamples = 12;
constexpr double kTolerance = 0.002;

NtpShmSample SampleNow(double offset, std::chrono::seconds age = 0s)
{
    return {std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) - age,
            offset, LeapNone, -10};
}

// Writes a sample a second until done() or kMostSamples have gone.
template <typename Send, typename Done>
void FeedUntil(Send send, Done done)
{
    for (int n = 0; n < kMostSamples && !done(); ++n) {
        send();
        std::this_thread::sleep_for(kSampleInterval);
    }
}

const char *SignName(const ::testing::TestParamInfo<double> &info)
{
    return info.param > 0 ? "system_behind" : "system_ahead";
}

class ShmToChronyd : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { ASSERT_EQ(EnterPrivateIpcNamespace(), QString()); }
};

class ShmToNtpd : public ShmToChronyd {};

} // namespace

TEST_P(ShmToChronyd, ShowsTheOffsetAsLocalClockMinusSourceWithinTwoMilliseconds)
{
    const double offset = GetParam();
    ChronydProcess chronyd({.shmUnit = kUnit});
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    NtpShmSink sink(kUnit);
    ASSERT_TRUE(sink.open()) << sink.errorText().toStdString();

    std::optional<ChronydProcess::Source> source;
    FeedUntil([&] { ASSERT_TRUE(sink.send(SampleNow(offset))) << sink.errorText().toStdString(); },
              [&] {
                  source = chronyd.source();
                  return !source || (source->hasSample && source->reach != 0);
              });

    ASSERT_TRUE(source.has_value()) << chronyd.errorText().toStdString();
    ASSERT_TRUE(source->hasSample) << "no sample after " << sink.samplesSent() << " written";
    EXPECT_EQ(source->state, "?"); // noselect: the raw samples, not a corrected clock
    EXPECT_NEAR(source->lastOffset, -offset, kTolerance);
    const std::optional<ChronydProcess::SourceStats> stats = chronyd.sourceStats();
    ASSERT_TRUE(stats.has_value()) << chronyd.errorText().toStdString();
    EXPECT_NEAR(stats->offset, -offset, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ShmToChronyd, ::testing::Values(0.4, -0.25), SignName);

TEST(ShmToChronydStale, ASampleOlderThanTwoPollsIsIgnored)
{
    ASSERT_EQ(EnterPrivateIpcNamespace(), QString());
    ChronydProcess chronyd({.shmUnit = kUnit});
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    NtpShmSink sink(kUnit);
    ASSERT_TRUE(sink.open()) << sink.errorText().toStdString();
    constexpr auto kOlderThanTwoPolls = std::chrono::seconds(4 << ChronydProcess::kRefclockPoll);

    std::optional<ChronydProcess::Source> source;
    FeedUntil([&] { ASSERT_TRUE(sink.send(SampleNow(0.4, kOlderThanTwoPolls))); },
              [&] {
                  source = chronyd.source();
                  return !source || source->hasSample;
              });

    ASSERT_TRUE(source.has_value()) << chronyd.errorText().toStdString();
    EXPECT_FALSE(source->hasSample);
}

// NTPsec's ntpd, beside chrony rather than instead of it: unpacked into the
// build's own folder, in a network namespace of its own, never disciplining
// the clock.
TEST_P(ShmToNtpd, ItsPeerStatisticsShowTheOffsetWithinTwoMilliseconds)
{
    const double offset = GetParam();
    NtpdProcess ntpd(kUnit);
    ASSERT_TRUE(ntpd.start()) << ntpd.errorText().toStdString();
    NtpShmSink sink(kUnit);
    ASSERT_TRUE(sink.open()) << sink.errorText().toStdString();

    FeedUntil([&] { ASSERT_TRUE(sink.send(SampleNow(offset))) << sink.errorText().toStdString(); },
              [&] { return !ntpd.offsets().isEmpty(); });

    const QList<double> offsets = ntpd.offsets();
    ASSERT_FALSE(offsets.isEmpty()) << "no measurement after " << sink.samplesSent() << " samples\n"
                                    << ntpd.errorText().toStdString();
    EXPECT_NEAR(offsets.last(), offset, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ShmToNtpd, ::testing::Values(0.4, -0.25), SignName);
