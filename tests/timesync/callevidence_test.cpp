// Line faults that agree, for every service: a copy of an earlier line sent
// again late, lines whose seconds were moved alike, duplicated lines. The
// stream goes through the framer every port uses, the confirmation of
// seconds and the call's evidence, as the capture takes it; whatever the
// faults, the call's time is right or there is none, and no wrong second
// reaches a sink.
#include "callevidence.h"
#include "capture.h"
#include "contextrig.h"
#include "ontimeframer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tocksmith::test {
namespace {

using namespace std::chrono;

// One line on the wire: the line of the service's second `named` (counted
// from the call's first), arriving `at` seconds after that first second's
// marker was due. A clean line sends second k at k.
struct Sent {
    int named;
    double at;
};
using Stream = std::vector<Sent>;

const QDateTime kFirstSecond(QDate(2026, 12, 15), QTime(17, 4, 0), Qt::UTC);

QByteArray LineOf(const TimeService &service, int named)
{
    const QDateTime utc = kFirstSecond.addSecs(named);
    if (&service == &NistService())
        return ContextRig::NistLine(utc);
    if (&service == &UsnoService())
        return "\r\n" + ContextRig::UsnoLine(utc).chopped(2);
    return ContextRig::Tf583Line(utc);
}

// The system clock is right: a sample's offset is the error of its line.
Stamp ArrivalAt(double at)
{
    const auto elapsed = duration_cast<nanoseconds>(duration<double>(at));
    return {elapsed, ToUtcTime(kFirstSecond) + elapsed};
}

struct Outcome {
    std::vector<double> sentOffsets; // of the samples the sinks were given
    std::vector<int> sentLeaps;
    std::optional<GatheredTime> gathered; // the call's time, fromSent as asked
};

// edit: changes the bytes of the n-th line sent.
Outcome TakeStream(const TimeService &service, Stream stream, bool fromSent = false,
                   const std::function<QByteArray(std::size_t n, QByteArray)> &edit = {})
{
    std::stable_sort(stream.begin(), stream.end(), [](const Sent &a, const Sent &b) { return a.at < b.at; });
    OnTimeFramer framer;
    framer.setRule(&service.rule);
    LineConfirmation lines(service);
    CallEvidence evidence;
    Outcome outcome;
    for (std::size_t n = 0; n < stream.size(); ++n) {
        const Sent &sent = stream[n];
        const QByteArray line = LineOf(service, sent.named);
        framer.feed(edit ? edit(n, line) : line, ArrivalAt(sent.at));
        while (const std::optional<OnTimeText> text = framer.take()) {
            const std::optional<CountedSecond> second = lines.take(*text);
            if (!second)
                continue;
            if (const std::optional<FramedLine> release = evidence.add(*second)) {
                outcome.sentOffsets.push_back(release->sample().offsetSeconds());
                outcome.sentLeaps.push_back(release->sample().leap);
                evidence.markSent();
            }
        }
    }
    outcome.gathered = evidence.result(fromSent);
    return outcome;
}

Stream Clean(int seconds)
{
    Stream stream;
    for (int k = 0; k < seconds; ++k)
        stream.push_back({k, double(k)});
    return stream;
}

// The clean line with the seconds of lines `from` to `to` moved by `by`.
Stream Shifted(int from, int to, int by, int seconds = 24)
{
    Stream stream = Clean(seconds);
    for (int k = from; k <= to; ++k)
        stream[k].named += by;
    return stream;
}

Stream With(Stream stream, std::initializer_list<Sent> extra)
{
    stream.insert(stream.end(), extra);
    return stream;
}

struct FaultCase {
    const char *name;
    Stream stream;
    bool settles;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

// clang-format off
const FaultCase kFaults[] = {
    {"clean", Clean(24), true},
    {"too_short_to_settle", Clean(kLeadSeconds - 1), false},
    // A copy of the line before, late within the second, and the next line
    // moved back by the same second: they agree, and used to confirm it.
    {"resent_copy_then_a_line_moved_alike", With(Shifted(3, 3, -1), {{1, 2.4}}), true},
    {"resent_copy_of_the_line_before_last", With(Clean(24), {{3, 5.5}}), true},
    {"duplicated_line", With(Clean(24), {{4, 4.05}}), true},
    {"copy_a_second_late_in_place_of_a_lost_line", [] { Stream s = Clean(24); s[5] = {4, 5.0}; return s; }(), true},
    {"two_lines_moved_alike", Shifted(3, 4, 1), true},
    {"three_lines_moved_alike", Shifted(3, 5, -1), true},
    {"moved_alike_from_the_start", Shifted(0, kLeadSeconds - 2, 2), true},
    {"moved_alike_twice", [] { Stream s = Shifted(2, 4, 1); for (int k = 8; k <= 10; ++k) s[k].named -= 1; return s; }(), true},
    // From the start for the whole lead, lines moved alike cannot be told
    // from a service a second wrong.
    {"every_line_moved_alike", Shifted(0, 23, 1), true},
};
// clang-format on

class AgreeingFaults : public ::testing::TestWithParam<std::tuple<const TimeService *, FaultCase>> {};

TEST_P(AgreeingFaults, GiveTheRightTimeOrNone)
{
    const auto &[service, c] = GetParam();
    const bool wholeStreamMoved = std::string_view(c.name) == "every_line_moved_alike";
    const double expected = wholeStreamMoved ? 1.0 : 0.0;
    const Outcome outcome = TakeStream(*service, c.stream);
    for (const double offset : outcome.sentOffsets) {
        EXPECT_NEAR(offset, expected, 1e-6) << "a wrong second reached the sinks";
    }
    ASSERT_EQ(outcome.gathered.has_value(), c.settles);
    if (outcome.gathered) {
        EXPECT_NEAR(outcome.gathered->filtered.offset, expected, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Services, AgreeingFaults,
                         ::testing::Combine(::testing::Values(&NistService(), &UsnoService(),
                                                              &Tf583Service()),
                                            ::testing::ValuesIn(kFaults)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param)->key) + '_'
                                 + std::get<1>(info.param).name;
                         });

// Half the lines moved by one or two seconds at random, and every other
// fault now and then: seeded calls of thirty seconds never settle wrong,
// and what reaches the sinks is right.
TEST(AgreeingFaults, HalfTheLinesMovedAtRandomNeverGiveAWrongTime)
{
    constexpr int kCalls = 300;
    for (const TimeService *service : {&NistService(), &UsnoService(), &Tf583Service()}) {
        SCOPED_TRACE(service->key);
        int settled = 0;
        for (int seed = 1; seed <= kCalls; ++seed) {
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> chance(0, 1);
            Stream stream;
            for (int k = 0; k < 30; ++k) {
                if (chance(random) < 0.05)
                    continue; // lost
                const int moves[] = {-2, -1, 1, 2};
                const int named = k + (chance(random) < 0.5 ? moves[random() % 4] : 0);
                stream.push_back({named, k + 0.002 * chance(random)});
                if (chance(random) < 0.05)
                    stream.push_back({named, k + 0.1}); // duplicated
                if (chance(random) < 0.05)
                    stream.push_back(
                        {k - 1 - int(random() % 2), k + 0.2 + 0.7 * chance(random)}); // sent again late
            }
            const Outcome outcome = TakeStream(*service, stream);
            for (const double offset : outcome.sentOffsets) {
                ASSERT_NEAR(offset, 0, 0.01) << "seed " << seed;
            }
            if (outcome.gathered) {
                ++settled;
                ASSERT_NEAR(outcome.gathered->filtered.offset, 0, 0.01) << "seed " << seed;
            }
        }
        EXPECT_GT(settled, 0) << "no call got its time";
    }
}

// A digit of NIST's leap warning changed by noise leaves a sound line of
// the right second: the warning reaches no sink and not the received time
// unless a line beside it warns alike, wherever the line falls in the call.
TEST(CallEvidence, ALeapWarningNoLineBesideItSharesIsNotPassedOn)
{
    for (std::size_t spoilt = 0; spoilt < 12; ++spoilt) {
        SCOPED_TRACE(spoilt);
        const Outcome outcome =
            TakeStream(NistService(), Clean(12), false, [spoilt](std::size_t n, QByteArray line) {
                if (n == spoilt)
                    line[2 + 27] = '2'; // after the CR LF: the leap digit
                return line;
            });
        ASSERT_TRUE(outcome.gathered.has_value());
        EXPECT_EQ(outcome.gathered->last.time.leap, 0);
        for (const int leap : outcome.sentLeaps)
            EXPECT_EQ(leap, 0);
    }
}

// The filter works against the elapsed clock: a system clock that slews
// through the call moves neither the filtered time nor the offset at the
// newest marker, and each sample keeps the offset of its own instant.
TEST(CallEvidence, ASlewOfTheSystemClockDoesNotBiasTheResult)
{
    constexpr double kSlew = 0.050; // s/s, the system clock gaining
    // Second k arrives within a millisecond, by a system clock k × 50 ms
    // ahead.
    const auto arrival = [](int k) {
        const double late = 0.001 * (k % 3 - 1);
        Stamp stamp = ArrivalAt(k + late);
        stamp.system += duration_cast<nanoseconds>(duration<double>(kSlew * k));
        return std::pair{stamp, -late - kSlew * k};
    };
    OnTimeFramer framer;
    framer.setRule(&NistService().rule);
    LineConfirmation lines(NistService());
    CallEvidence evidence;
    constexpr int kSeconds = 12;
    for (int k = 0; k < kSeconds; ++k) {
        framer.feed(LineOf(NistService(), k), arrival(k).first);
        const std::optional<CountedSecond> second = lines.take(*framer.take());
        ASSERT_TRUE(second.has_value());
        EXPECT_FALSE(second->clockStepped);
        if (const std::optional<FramedLine> release = evidence.add(*second)) {
            const int named = int(floor<seconds>(release->time.utc - ToUtcTime(kFirstSecond)).count());
            EXPECT_NEAR(release->sample().offsetSeconds(), arrival(named).second, 1e-6);
        }
    }
    const std::optional<GatheredTime> gathered = evidence.result(false);
    ASSERT_TRUE(gathered.has_value());
    EXPECT_NEAR(gathered->filtered.offset, -kSlew * (kSeconds - 1), 0.0011);
    EXPECT_LE(gathered->filtered.spreadMs, 2.1);
}

} // namespace
} // namespace tocksmith::test
