// The chrony sink against a real chronyd, in real time.
//
// chronyd reports a source's offset as local clock minus source: a sample
// that says the system clock is 0.4 s behind (offset +0.4 s, true time minus
// system time) shows as -0.4 s in `chronyc sources`. Checking that figure,
// sign included, for a positive and a negative offset catches a sink that
// flips the sign or scales it. chronyd drops a datagram of any length but its
// own structure's, and a sample older than 2^(poll+1) s or in the future, so
// a wrong layout or a stale timestamp leaves the source without samples: the
// cases chronyd rejects below show that such faults fail the checks here.
#include "chronydprocess.h"
#include "chronysock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

// One sample a second, as a call gives them. chronyd takes at least four per
// poll (2^2 s) before it makes a measurement of them; twelve are plenty.
constexpr auto kSampleInterval = 1s;
constexpr int kMostSamples = 12;
// Within this of the offset sent.
constexpr double kTolerance = 0.002;

ChronySample SampleNow(double offset, std::chrono::seconds age = 0s)
{
    return {std::chrono::system_clock::now() - age, offset, LeapNone};
}

// Calls send() once a second until chronyd shows a sample for ACTS or
// kMostSamples have gone. Returns the last `chronyc sources` line read.
template <typename Send>
std::optional<ChronydProcess::Source> FeedUntilSampled(ChronydProcess &chronyd, Send send)
{
    std::optional<ChronydProcess::Source> source;
    for (int n = 0; n < kMostSamples; ++n) {
        send();
        std::this_thread::sleep_for(kSampleInterval);
        source = chronyd.source();
        if (!source || (source->hasSample && source->reach != 0))
            break;
    }
    return source;
}

} // namespace

class ChronydShowsTheOffset : public ::testing::TestWithParam<double> {};

TEST_P(ChronydShowsTheOffset, AsLocalClockMinusSourceWithinTwoMilliseconds)
{
    const double offset = GetParam();
    ChronydProcess chronyd;
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    ChronySockSink sink(chronyd.refclockSocket());
    ASSERT_TRUE(sink.open()) << sink.errorText().toStdString();

    const std::optional<ChronydProcess::Source> source = FeedUntilSampled(chronyd, [&] {
        ASSERT_TRUE(sink.send(SampleNow(offset))) << sink.errorText().toStdString();
    });

    ASSERT_TRUE(source.has_value()) << chronyd.errorText().toStdString();
    ASSERT_TRUE(source->hasSample) << "no sample after " << sink.samplesSent() << " sent";
    EXPECT_NE(source->reach, 0);
    EXPECT_EQ(source->state, "?"); // noselect: the raw samples, not a corrected clock
    EXPECT_NEAR(source->lastOffset, -offset, kTolerance);
    const std::optional<ChronydProcess::SourceStats> stats = chronyd.sourceStats();
    ASSERT_TRUE(stats.has_value()) << chronyd.errorText().toStdString();
    EXPECT_GE(stats->samples, 1);
    EXPECT_NEAR(stats->offset, -offset, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ChronydShowsTheOffset, ::testing::Values(0.4, -0.25),
                         [](const auto &info) { return info.param > 0 ? "system_behind" : "system_ahead"; });

// What a faulty sink would send; chronyd must show no sample for any of it.
struct Rejected {
    const char *name;
    QByteArray (*datagram)();
};

void PrintTo(const Rejected &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray Bytes(const ChronySockDatagram &datagram)
{
    return QByteArray(reinterpret_cast<const char *>(&datagram), sizeof datagram);
}

class ChronydRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(ChronydRejects, AndShowsNoSample)
{
    ChronydProcess chronyd;
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = chronyd.refclockSocket().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);

    const std::optional<ChronydProcess::Source> source = FeedUntilSampled(chronyd, [&] {
        const QByteArray datagram = GetParam().datagram();
        EXPECT_EQ(::send(fd, datagram.constData(), size_t(datagram.size()), 0), datagram.size());
    });
    ::close(fd);

    ASSERT_TRUE(source.has_value()) << chronyd.errorText().toStdString();
    EXPECT_FALSE(source->hasSample);
    EXPECT_EQ(source->reach, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ChronydRejects,
    ::testing::Values(Rejected{"stale_timestamp",
                               [] {
                                   constexpr auto kOlderThanTwoPolls =
                                       std::chrono::seconds(4 << ChronydProcess::kRefclockPoll);
                                   return Bytes(ChronySockDatagramFor(SampleNow(0.4, kOlderThanTwoPolls)));
                               }},
                      Rejected{"structure_four_bytes_short",
                               [] { return Bytes(ChronySockDatagramFor(SampleNow(0.4))).chopped(4); }},
                      Rejected{"no_magic",
                               [] {
                                   ChronySockDatagram datagram = ChronySockDatagramFor(SampleNow(0.4));
                                   datagram.magic = 0;
                                   return Bytes(datagram);
                               }}),
    [](const auto &info) { return std::string(info.param.name); });

// One call's samples, a second apart, against the documented refclock line
// (poll 4, the default filter): chronyd measures only from four or more
// samples between two polls, so a call sends seven in a row, which leave
// four on one side of any poll; three never make a measurement.
struct CallCase {
    const char *name;
    int samples;
    bool measured;
};

void PrintTo(const CallCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChronydWithTheDocumentedRefclock : public ::testing::TestWithParam<CallCase> {};

TEST_P(ChronydWithTheDocumentedRefclock, MeasuresFromOneCallOnlyWithEnoughSamples)
{
    const CallCase &c = GetParam();
    constexpr double kOffset = 0.3;
    const QString refclock = ChronydProcess::DocumentedRefclock();
    ASSERT_FALSE(refclock.isEmpty()) << "no refclock line in docs/unattended.md";
    ChronydProcess chronyd(refclock);
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    ChronySockSink sink(chronyd.refclockSocket());
    ASSERT_TRUE(sink.open()) << sink.errorText().toStdString();

    for (int n = 0; n < c.samples; ++n) {
        ASSERT_TRUE(sink.send(SampleNow(kOffset))) << sink.errorText().toStdString();
        std::this_thread::sleep_for(kSampleInterval);
    }
    // Two polls: the one the samples may straddle, and the next.
    const auto pollInterval = std::chrono::seconds(1 << chronyd.poll());
    std::optional<ChronydProcess::Source> source;
    for (auto waited = 0s; waited <= 2 * pollInterval; waited += kSampleInterval) {
        source = chronyd.source();
        if (!source || source->hasSample)
            break;
        std::this_thread::sleep_for(kSampleInterval);
    }

    ASSERT_TRUE(source.has_value()) << chronyd.errorText().toStdString();
    EXPECT_EQ(source->hasSample, c.measured);
    if (c.measured) {
        EXPECT_NEAR(source->lastOffset, -kOffset, kTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, ChronydWithTheDocumentedRefclock,
                         ::testing::Values(CallCase{"samples_of_one_call", kChronySamplesPerCall, true},
                                           CallCase{"three_samples", 3, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ChronydGoesAway, MidCallTheNextSendFailsNamingThePathAndARestartIsFound)
{
    ChronydProcess chronyd;
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    ChronySockSink sink(chronyd.refclockSocket());
    ASSERT_TRUE(sink.open()) << sink.errorText().toStdString();
    ASSERT_TRUE(sink.send(SampleNow(0.4))) << sink.errorText().toStdString();

    chronyd.stop();
    EXPECT_FALSE(sink.send(SampleNow(0.4)));
    EXPECT_TRUE(sink.errorText().startsWith("chronyd went away from " + chronyd.refclockSocket()))
        << sink.errorText().toStdString();

    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    EXPECT_TRUE(sink.send(SampleNow(0.4))) << sink.errorText().toStdString();
    EXPECT_EQ(sink.samplesSent(), 2);
}
