// The drift estimate from a record of calls, read from calls.log as the
// window and the console read it: which pairs of calls count, how they weigh,
// and what a record with too little in it gives.
#include "callrecord.h"
#include "driftestimate.h"
#include "fedcalls.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace tocksmith;

namespace {

const QDateTime kFirstDay(QDate(2026, 11, 16), QTime(0, 23, 5), Qt::UTC);
constexpr double kHour = 1.0 / 24;

// A call `days` after the first, good with its offset unless failed.
QByteArray Line(double days, ClockAction clock, std::optional<double> offset)
{
    CallEntry call;
    call.start = kFirstDay.addSecs(std::llround(days * kSecondsPerDay));
    call.service = "NIST";
    call.number = "13034944774";
    call.ok = offset.has_value();
    call.result = call.ok ? QStringLiteral("received") : QStringLiteral("Busy");
    call.offsetSeconds = offset;
    call.calibrated = call.ok;
    call.samples = call.ok ? 5 : 0;
    call.clock = clock;
    return CallEntryLine(call) + '\n';
}

QByteArray Set(double days, double offset)
{
    return Line(days, ClockAction::Set, offset);
}
QByteArray Measured(double days, double offset)
{
    return Line(days, ClockAction::Left, offset);
}
QByteArray Fed(double days, double offset)
{
    return Line(days, test::FedTo({"chrony-sock"}), offset);
}
QByteArray FedToShm(double days, double offset)
{
    return Line(days, test::FedTo({"ntp-shm"}), offset);
}
QByteArray Failed(double days)
{
    return Line(days, ClockAction::Left, std::nullopt);
}
// A call that failed after chronyd had taken some of its samples.
QByteArray FailedAfterFeeding(double days)
{
    return Line(days, test::FedTo({"chrony-sock"}), std::nullopt);
}
// A call that set a clock reading `years` ahead: its start is the system's,
// its service start the true one.
QByteArray SetWhileAhead(double days, int years)
{
    CallEntry call = *ParseCallEntryLine(Set(days, -years * 365.0 * kSecondsPerDay));
    call.serviceStart = call.start;
    call.start = call.start.addYears(years);
    return CallEntryLine(call) + '\n';
}

struct DriftCase {
    const char *name;
    QByteArray record; // calls.log as it stands
    std::optional<double> secondsPerDay;
    int calls;
    int intervals;
    double days;
    std::optional<double> lastGoodDay; // days after the first call
};

void PrintTo(const DriftCase &c, std::ostream *os)
{
    *os << c.name;
}

class Drift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(Drift, FromTheRecord)
{
    const DriftCase &c = GetParam();
    QTemporaryDir dir;
    const CallRecord record(dir.path());
    QFile file(record.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.record);
    file.close();

    const DriftEstimate drift = EstimateDrift(record.readLast(kEveryCall).entries);

    ASSERT_EQ(drift.secondsPerDay.has_value(), c.secondsPerDay.has_value());
    if (c.secondsPerDay) {
        EXPECT_NEAR(*drift.secondsPerDay, *c.secondsPerDay, 1e-9);
        EXPECT_NEAR(*drift.ppm(), *c.secondsPerDay / kSecondsPerDay * 1e6, 1e-9);
    } else {
        EXPECT_FALSE(drift.ppm().has_value());
    }
    EXPECT_EQ(drift.calls, c.calls);
    EXPECT_EQ(drift.intervals, c.intervals);
    EXPECT_NEAR(drift.days, c.days, 1e-9);
    ASSERT_EQ(drift.lastGoodCall.has_value(), c.lastGoodDay.has_value());
    if (c.lastGoodDay) {
        EXPECT_EQ(*drift.lastGoodCall, kFirstDay.addSecs(std::llround(*c.lastGoodDay * kSecondsPerDay)));
    }
}

// Each case's figure is its pairs' offsets summed over their days summed.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Records, Drift, ::testing::Values(
    // The first set measures what set the clock before it: never counted.
    DriftCase{"steady_drift", Set(0, 2.5) + Set(1, 0.432) + Set(2, 0.432) + Set(3, 0.432) + Set(4, 0.432),
              0.432, 5, 4, 4, 4},
    DriftCase{"fast_clock", Set(0, -1) + Set(1, -0.2) + Set(3, -0.4), -0.2, 3, 2, 3, 3},
    // B sets the clock between A and C: A-B and B-C, 1.5 s over 3 days, not C's 1 s over A's 3 days.
    DriftCase{"a_set_in_between_starts_a_new_interval", Set(0, 0) + Set(1, 0.5) + Set(3, 1.0),
              0.5, 3, 2, 3, 3},
    // 120 s in a day is someone setting the clock by hand: that pair is out, the next counts.
    DriftCase{"a_clock_moved_by_hand_in_between", Set(0, 0) + Set(1, 120) + Set(2, 0.5), 0.5, 2, 1, 1, 2},
    // Failures and calls that left the clock do not touch it: one pair, 0.8 s over 2 days.
    DriftCase{"measured_and_failed_calls_in_between", Set(0, 0) + Measured(1, 0.4) + Failed(1.5) + Set(2, 0.8),
              0.4, 2, 1, 2, 2},
    // chronyd steered the clock after the call that fed it: the set after it starts afresh.
    DriftCase{"fed_to_chrony_in_between", Set(0, 0) + Fed(1, 0.01) + Set(2, 0.1) + Set(3, 0.5),
              0.5, 2, 1, 1, 3},
    DriftCase{"fed_to_ntp_shared_memory_in_between", Set(0, 0) + FedToShm(1, 0.01) + Set(2, 0.1) + Set(3, 0.5),
              0.5, 2, 1, 1, 3},
    // chronyd took samples of a call that then failed: it steers the clock all the same.
    DriftCase{"a_failed_call_that_fed_chrony_in_between", Set(0, 0) + FailedAfterFeeding(1) + Set(2, 0.1) + Set(3, 0.5),
              0.5, 2, 1, 1, 3},
    // The first call set a clock that read five years ahead: the pair runs from its true start, a day.
    DriftCase{"a_call_that_set_a_clock_years_ahead", SetWhileAhead(0, 5) + Set(1, 0.432), 0.432, 2, 1, 1, 1},
    // Four days of failures: the pair across them weighs four days, (0.5 + 1.6) / (1 + 4), not the
    // mean of 0.5 and 0.4.
    DriftCase{"a_gap_of_days", Set(0, 0) + Set(1, 0.5) + Failed(2) + Failed(3) + Failed(4) + Set(5, 1.6),
              0.42, 3, 2, 5, 5},
    DriftCase{"pairs_under_an_hour_are_the_calls_own_error", Set(0, 0) + Set(10.0 / 1440, 0.05),
              std::nullopt, 0, 0, 0, 10.0 / 1440},
    DriftCase{"an_hour_is_enough", Set(0, 0) + Set(kHour, 0.02), 0.48, 2, 1, kHour, kHour},
    DriftCase{"a_single_call", Set(0, 0.3), std::nullopt, 0, 0, 0, 0},
    DriftCase{"only_calls_that_left_the_clock", Measured(0, 0.1) + Measured(1, 0.5), std::nullopt, 0, 0, 0, 1},
    DriftCase{"only_failures", Failed(0) + Failed(1) + Failed(2), std::nullopt, 0, 0, 0, std::nullopt},
    DriftCase{"an_empty_record", QByteArray(), std::nullopt, 0, 0, 0, std::nullopt},
    // The last good call is the newest that received the time, whatever came after it.
    DriftCase{"failures_after_the_last_good_call", Set(0, 0) + Set(1, 0.4) + Failed(2) + Failed(3),
              0.4, 2, 1, 1, 1},
    // A line cut short by a crash, closed off by the next append, and one at the end: skipped.
    DriftCase{"a_record_with_a_torn_line", Set(0, 0) + Set(1, 0.5) + Set(2, 0.5).left(50) + "\n" + Set(3, 1.0)
                                               + Set(4, 0.5).left(30),
              0.5, 3, 2, 3, 3},
    // The window records a call as left, then as set once Update sets the clock: the later line stands.
    DriftCase{"a_window_call_set_by_update", Set(0, 0) + Measured(1, 0.4) + Set(1, 0.4), 0.4, 2, 1, 1, 1}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST(DriftText, SaysTheFigureItsDirectionAndWhatItRestsOn)
{
    DriftEstimate slow;
    slow.secondsPerDay = 0.432;
    slow.calls = 30;
    DriftEstimate fast = slow;
    fast.secondsPerDay = -0.0864;
    fast.calls = 2;
    DriftEstimate still = slow;
    still.secondsPerDay = 0.0001;

    EXPECT_EQ(DriftText(slow), "Drift: 0.432 s/day slow (5.00 ppm), on 30 calls that set the clock");
    EXPECT_EQ(DriftText(fast), "Drift: 0.086 s/day fast (1.00 ppm), on 2 calls that set the clock");
    EXPECT_EQ(DriftText(still), "Drift: 0.000 s/day (0.00 ppm), on 30 calls that set the clock");
    EXPECT_EQ(DriftText(DriftEstimate{}),
              "Drift: not known yet; it takes two calls that set the clock, an hour or more apart");
}

TEST(DriftText, LastGoodCallInTheZoneAsked)
{
    DriftEstimate drift;
    drift.lastGoodCall = QDateTime(QDate(2026, 12, 16), QTime(7, 11, 46), Qt::UTC);

    EXPECT_EQ(LastGoodCallText(drift), "Last good call: 2026-12-16 07:11:46 UTC");
    EXPECT_EQ(LastGoodCallText(drift, QTimeZone(QByteArrayLiteral("America/Denver"))),
              "Last good call: 2026-12-16 00:11:46 MST");
    EXPECT_EQ(LastGoodCallText(DriftEstimate{}), "Last good call: none");
}

} // namespace
