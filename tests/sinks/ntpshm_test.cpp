// The NTP shared-memory sink against segments the test makes itself, as a
// time daemon would, in an IPC namespace of its own: the record's arithmetic,
// the counted write that a mode-1 reader checks, and each way the segment can
// be missing, wrong or left behind. That the daemons read it right is shown
// against chronyd and ntpd themselves (ntpshm_chronyd_test, ntpshm_ntpd_test).
#include "ntpshm.h"
#include "privateipc.h"

#include <gtest/gtest.h>

#include <cmath>

#include <optional>
#include <sys/ipc.h>
#include <sys/shm.h>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono;

namespace {

constexpr int kUnit = 5;

// 2026-12-16 07:11:46.123456789 UTC.
constexpr UtcTime kMarker{seconds(1797405106) + nanoseconds(123456789)};

// A daemon's side of one unit: it makes the segment, stays attached, and
// takes each record as a mode-1 reader does.
class Daemon {
public:
    explicit Daemon(size_t size = sizeof(NtpShmTime))
    {
        m_id = ::shmget(kNtpShmKeyBase + kUnit, size, IPC_CREAT | IPC_EXCL | 0600);
        if (m_id >= 0)
            m_record = static_cast<volatile NtpShmTime *>(::shmat(m_id, nullptr, 0));
    }
    ~Daemon()
    {
        stop();
        if (m_id >= 0)
            ::shmctl(m_id, IPC_RMID, nullptr);
    }
    bool made() const { return m_id >= 0 && m_record != reinterpret_cast<void *>(-1); }

    // Detaches, as a daemon that stopped: the segment stays behind.
    void stop()
    {
        if (m_record && m_record != reinterpret_cast<void *>(-1))
            ::shmdt(const_cast<NtpShmTime *>(m_record));
        m_record = nullptr;
    }

    const volatile NtpShmTime &record() const { return *m_record; }

    // A whole record when one is waiting, which it then takes.
    std::optional<NtpShmTime> take()
    {
        if (!m_record->valid)
            return std::nullopt;
        const int before = m_record->count;
        NtpShmTime copy;
        copy.mode = m_record->mode;
        copy.count = before;
        copy.clockTimeStampSec = m_record->clockTimeStampSec;
        copy.clockTimeStampUSec = m_record->clockTimeStampUSec;
        copy.clockTimeStampNSec = m_record->clockTimeStampNSec;
        copy.receiveTimeStampSec = m_record->receiveTimeStampSec;
        copy.receiveTimeStampUSec = m_record->receiveTimeStampUSec;
        copy.receiveTimeStampNSec = m_record->receiveTimeStampNSec;
        copy.leap = m_record->leap;
        copy.precision = m_record->precision;
        const bool torn = m_record->count != before;
        m_record->valid = 0;
        return torn ? std::nullopt : std::optional(copy);
    }

private:
    int m_id = -1;
    volatile NtpShmTime *m_record = nullptr;
};

class NtpShm : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(EnterPrivateIpcNamespace(), QString()); }
};

void ExpectSameSample(const NtpShmTime &got, const NtpShmTime &want)
{
    EXPECT_EQ(got.mode, kNtpShmModeCounted);
    EXPECT_EQ(got.clockTimeStampSec, want.clockTimeStampSec);
    EXPECT_EQ(got.clockTimeStampUSec, want.clockTimeStampUSec);
    EXPECT_EQ(got.clockTimeStampNSec, want.clockTimeStampNSec);
    EXPECT_EQ(got.receiveTimeStampSec, want.receiveTimeStampSec);
    EXPECT_EQ(got.receiveTimeStampUSec, want.receiveTimeStampUSec);
    EXPECT_EQ(got.receiveTimeStampNSec, want.receiveTimeStampNSec);
    EXPECT_EQ(got.leap, want.leap);
    EXPECT_EQ(got.precision, want.precision);
}

} // namespace

// The clock time is the true time: the system time at the marker plus the
// offset, to the nanosecond, carrying into or borrowing from the seconds; the
// microsecond fields are the truncated nanoseconds, which the readers check
// before they trust the nanosecond ones.
TEST(NtpShmRecord, TheClockTimeIsTheMarkerPlusTheOffsetToTheNanosecond)
{
    const struct {
        const char *name;
        double offset;
        time_t clockSec;
        unsigned clockNSec;
    } cases[] = {
        {"system behind", 0.4, 1797405106, 523456789},
        {"system ahead, borrowing a second", -0.25, 1797405105, 873456789},
        {"carrying a second", 0.9, 1797405107, 23456789},
        {"onto the second", -0.123456789, 1797405106, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const NtpShmTime record = NtpShmRecordFor({kMarker, c.offset, LeapInsertSecond, -10});
        EXPECT_EQ(record.mode, kNtpShmModeCounted);
        EXPECT_EQ(record.count, 0);
        EXPECT_EQ(record.valid, 0);
        EXPECT_EQ(record.clockTimeStampSec, c.clockSec);
        EXPECT_EQ(record.clockTimeStampNSec, c.clockNSec);
        EXPECT_EQ(record.clockTimeStampUSec, int(c.clockNSec / 1000));
        EXPECT_EQ(record.receiveTimeStampSec, 1797405106);
        EXPECT_EQ(record.receiveTimeStampNSec, 123456789u);
        EXPECT_EQ(record.receiveTimeStampUSec, 123456);
        EXPECT_EQ(record.leap, 1);
        EXPECT_EQ(record.precision, -10);
    }
}

// A call's sample, as the session hands it over: the clock time is the
// instant the line named, to the nanosecond; the precision says whether the
// service measured the line's delay.
TEST(NtpShmRecord, ACallsSampleKeepsItsInstantsLeapFlagAndCalibration)
{
    const struct {
        nanoseconds offset;
        Leap leap;
        bool calibrated;
        Leap ntpLeap;
        int precision;
    } cases[] = {
        {400ms, LeapNone, true, LeapNone, kCalibratedPrecision},
        {-250ms - 1ns, LeapInsertSecond, false, LeapInsertSecond, kUncalibratedPrecision},
        {876'543'211ns, LeapDeleteSecond, true, LeapDeleteSecond, kCalibratedPrecision},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset.count());
        TimeSample sample;
        sample.systemAtMarker = kMarker;
        sample.serviceUtc = kMarker + c.offset;
        sample.leap = c.leap;
        sample.calibrated = c.calibrated;
        const NtpShmSample converted = NtpShmSampleFor(sample);
        EXPECT_EQ(converted.systemTime, kMarker);
        EXPECT_EQ(converted.leap, c.ntpLeap);
        EXPECT_EQ(converted.precision, c.precision);
        const NtpShmTime record = NtpShmRecordFor(converted);
        const nanoseconds clockTime =
            seconds(record.clockTimeStampSec) + nanoseconds(record.clockTimeStampNSec);
        EXPECT_EQ(clockTime, sample.serviceUtc.time_since_epoch());
    }
}

// The precision carries the sample's own bound: the power of two of seconds
// that covers it, so a daemon never takes a second for better than it is.
TEST(NtpShmRecord, ThePrecisionCoversTheSamplesBound)
{
    const struct {
        double boundMs;
        bool calibrated;
        int precision;
    } cases[] = {
        {1.80, true, -9},    // calibrated at 9600 bit/s: 1.95 ms covers it
        {2.17, true, -8},    // calibrated at 1200 bit/s: 3.9 ms
        {155.67, false, -2}, // NIST's 45 ms advance on a line of up to 200 ms: 250 ms
        {200.67, false, -2}, // USNO, which assumes no delay
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.boundMs);
        TimeSample sample;
        sample.systemAtMarker = kMarker;
        sample.serviceUtc = kMarker + 400ms;
        sample.calibrated = c.calibrated;
        sample.uncertaintyMs = c.boundMs;
        EXPECT_EQ(NtpShmSampleFor(sample).precision, c.precision);
        EXPECT_GE(std::ldexp(1000.0, c.precision), c.boundMs);
        EXPECT_LT(std::ldexp(1000.0, c.precision - 1), c.boundMs);
    }
}

TEST_F(NtpShm, EachSampleIsWrittenWholeWithTheCountBumpedAroundItAndValidSetLast)
{
    Daemon daemon;
    ASSERT_TRUE(daemon.made());
    NtpShmSink sink(kUnit);
    EXPECT_EQ(sink.key(), 0x4E545035);
    ASSERT_TRUE(sink.open()) << sink.errorText().toStdString();

    const NtpShmSample first{kMarker, 0.4, LeapNone, -10};
    const NtpShmSample second{kMarker + seconds(1), -0.25, LeapDeleteSecond, -5};
    ASSERT_TRUE(sink.send(first)) << sink.errorText().toStdString();
    EXPECT_EQ(daemon.record().count, 2); // odd only while it is being written
    std::optional<NtpShmTime> taken = daemon.take();
    ASSERT_TRUE(taken.has_value());
    ExpectSameSample(*taken, NtpShmRecordFor(first));
    EXPECT_FALSE(daemon.take().has_value()); // taken once

    ASSERT_TRUE(sink.send(second)) << sink.errorText().toStdString();
    EXPECT_EQ(daemon.record().count, 4);
    taken = daemon.take();
    ASSERT_TRUE(taken.has_value());
    ExpectSameSample(*taken, NtpShmRecordFor(second));
    EXPECT_EQ(sink.samplesSent(), 2);
    EXPECT_TRUE(sink.errorText().isEmpty());
}

struct Refusal {
    const char *name;
    size_t size;     // of the segment made; 0: none
    bool daemonGone; // it made the segment and stopped
    const char *said;
};

void PrintTo(const Refusal &c, std::ostream *os)
{
    *os << c.name;
}

class NtpShmRefuses : public NtpShm, public ::testing::WithParamInterface<Refusal> {};

TEST_P(NtpShmRefuses, ToOpenNamingTheUnitAndKey)
{
    const Refusal &c = GetParam();
    std::optional<Daemon> daemon;
    if (c.size > 0) {
        daemon.emplace(c.size);
        ASSERT_TRUE(daemon->made());
        if (c.daemonGone)
            daemon->stop();
    }
    NtpShmSink sink(kUnit);

    EXPECT_FALSE(sink.open());
    EXPECT_FALSE(sink.isOpen());
    EXPECT_TRUE(sink.errorText().contains(c.said)) << sink.errorText().toStdString();
    EXPECT_TRUE(sink.errorText().contains("unit 5 (key 0x4e545035)")) << sink.errorText().toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Segments, NtpShmRefuses, ::testing::Values(
    Refusal{"no_segment", 0, false, "No NTP shared memory segment for unit 5 (key 0x4e545035): is ntpd running with \"refclock shm unit 5\", or chronyd with \"refclock SHM 5\"?"},
    Refusal{"wrong_size", 80, false, "is 80 bytes, not 96: another program made it; remove it with \"ipcrm -M 0x4e545035\""},
    Refusal{"left_behind", sizeof(NtpShmTime), true, "Nothing reads the NTP shared memory segment"}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

// The segment outlives its daemon; one that stopped mid-call leaves the
// sink writing for nobody, which must fail the call as a vanished chronyd
// socket does. A daemon that starts again and makes the segment anew is
// found at the next sample.
TEST_F(NtpShm, ADaemonGoneMidCallFailsTheNextSampleAndItsNewSegmentIsFound)
{
    std::optional<Daemon> daemon(std::in_place);
    ASSERT_TRUE(daemon->made());
    NtpShmSink sink(kUnit);
    ASSERT_TRUE(sink.open()) << sink.errorText().toStdString();
    ASSERT_TRUE(sink.send({kMarker, 0.4, LeapNone, -10}));

    daemon->stop();
    EXPECT_FALSE(sink.send({kMarker + seconds(1), 0.4, LeapNone, -10}));
    EXPECT_EQ(sink.errorText(),
              "The time daemon went away from the NTP shared memory segment of unit 5 "
              "(key 0x4e545035) during the call");

    daemon.reset(); // removes the old segment
    daemon.emplace();
    ASSERT_TRUE(daemon->made());
    ASSERT_TRUE(sink.send({kMarker + seconds(2), 0.4, LeapNone, -10})) << sink.errorText().toStdString();
    const std::optional<NtpShmTime> taken = daemon->take();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->receiveTimeStampSec, 1797405108);
    EXPECT_EQ(sink.samplesSent(), 2);
}
