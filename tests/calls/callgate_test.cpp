// Whether an unattended run calls: chronyd's tracking line as chronyc prints
// it, the verdict on it, and the override after days without a good call.
// The same against a real chronyd runs in tests/e2e (unattended_gate_e2e_test).
#include "callgate.h"

#include <gtest/gtest.h>

using namespace tocksmith;

namespace {

const quint32 kActs = RefidFromText("ACTS");

// chronyc -c tracking, as chrony 4.3 prints it: synchronised to a server, to
// the refclock ACTS, to its own clock (local), and not at all.
const char kToServer[] = "C0A8010A,192.168.1.10,2,1797405106.123,0.000012,-0.000003,0.000040,-12.345,"
                         "-0.001,0.020,0.004000000,0.001500000,64.5,Normal";
const char kToActs[] = "41435453,ACTS,1,1797405106.123,0.000000,0.000000,0.000000,0.000,0.000,0.000,"
                       "0.004000000,0.000200000,16.0,Normal";
const char kToLocal[] = "7F7F0101,127.127.1.1,10,1797405106.123,0.000000,0.000000,0.000000,0.000,0.000,0.000,"
                        "0.000000000,0.000000000,0.0,Normal";
const char kUnsynchronised[] =
    "00000000,,0,0.000000000,0.000000000,0.000000000,0.000000000,0.000,0.000,0.000,"
    "1.000000000,1.000000000,0.0,Not synchronised";

ChronyTracking Tracking(const char *line)
{
    const std::optional<ChronyTracking> tracking = ParseChronyTracking(QString::fromLatin1(line));
    EXPECT_TRUE(tracking.has_value()) << line;
    return tracking.value_or(ChronyTracking{});
}

const QDateTime kNow(QDate(2026, 12, 16), QTime(0, 30), Qt::UTC);

CallEntry Call(bool ok, int daysAgo)
{
    CallEntry entry;
    entry.start = kNow.addDays(-daysAgo);
    entry.ok = ok;
    return entry;
}

} // namespace

TEST(ChronyTracking, ReadsTheReferenceTheDistanceAndTheLeapStatus)
{
    const ChronyTracking server = Tracking(kToServer);
    EXPECT_EQ(server.refid, 0xC0A8010Au);
    EXPECT_EQ(server.source, "192.168.1.10");
    EXPECT_EQ(server.stratum, 2);
    EXPECT_TRUE(server.synchronised());
    EXPECT_DOUBLE_EQ(server.rootDistance(), 0.004 / 2 + 0.0015);
    EXPECT_FALSE(Tracking(kUnsynchronised).synchronised());

    EXPECT_EQ(kActs, 0x41435453u);
    EXPECT_EQ(RefidFromText("GPS"), 0x47505300u); // padded as chronyd pads it
    for (const char *notTracking :
         {"", "506 Cannot talk to daemon", "41435453,ACTS,1,0,0,0,0,0,0,0,x,0,0,Normal",
          "41435453,ACTS,1,0,0,0,0,0,0,0,0,0,0,Normal,extra"})
        EXPECT_FALSE(ParseChronyTracking(QString::fromLatin1(notTracking)).has_value()) << notTracking;
}

TEST(ChronyTracking, CountsOnlyAnotherSourceWithinTheDistance)
{
    const struct {
        const char *name;
        const char *line;
        double maxDistance;
        bool elsewhere;
        const char *reason;
    } cases[] = {
        {"a server near enough", kToServer, 0.1, true,
         "chronyd is synchronised to 192.168.1.10 (stratum 2, root distance 0.004 s)"},
        {"a server too far", kToServer, 0.003, false,
         "chronyd's root distance 0.004 s to 192.168.1.10 is over 0.003 s"},
        {"this program's reference clock", kToActs, 0.1, false,
         "chronyd follows this program's own reference clock (ACTS)"},
        {"its own clock", kToLocal, 0.1, false, "chronyd serves only its own clock (local)"},
        {"nothing", kUnsynchronised, 0.1, false, "chronyd is not synchronised"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ChronyVerdict verdict = JudgeChronyTracking(Tracking(c.line), kActs, c.maxDistance);
        EXPECT_EQ(verdict.synchronisedElsewhere, c.elsewhere);
        EXPECT_EQ(verdict.reason, c.reason);
    }
}

// Skipped as long as chronyd keeps time from elsewhere, until the newest good
// call is as old as --at-least-every allows; failed calls do not count.
TEST(CallGate, CallsWhenChronydNeedsItOrTheLastGoodCallIsTooOld)
{
    const ChronyQuery synchronised{Tracking(kToServer), {}};
    const ChronyQuery unsynchronised{Tracking(kUnsynchronised), {}};
    const ChronyQuery unanswered{std::nullopt, "chronyc failed: Could not open connection to daemon"};
    const QList<CallEntry> sixDaysAgo{Call(true, 6), Call(false, 1)};
    const QList<CallEntry> sevenDaysAgo{Call(true, 9), Call(true, 7), Call(false, 1)};
    const QList<CallEntry> onlyFailures{Call(false, 1)};
    // A good call made while the clock read five years ahead: by its start
    // alone it lies in the future.
    CallEntry whileAhead = Call(true, 2);
    whileAhead.serviceStart = whileAhead.start;
    whileAhead.start = whileAhead.start.addYears(5);
    CallEntry oldLineWhileAhead = whileAhead; // a line of a version before serviceStart
    oldLineWhileAhead.serviceStart.reset();
    const struct {
        const char *name;
        ChronyQuery query;
        QList<CallEntry> calls;
        int atLeastEveryDays;
        bool call;
        const char *reasonStart;
    } cases[] = {
        {"synchronised", synchronised, onlyFailures, 0, false, "chronyd is synchronised to 192.168.1.10"},
        {"unsynchronised", unsynchronised, sixDaysAgo, 7, true, "chronyd is not synchronised"},
        {"chronyd not answering", unanswered, sixDaysAgo, 7, true,
         "chronyd could not be asked: chronyc failed: Could not open connection to daemon"},
        {"good call within the days", synchronised, sixDaysAgo, 7, false, "chronyd is synchronised"},
        {"good call as old as the days", synchronised, sevenDaysAgo, 7, true,
         "chronyd is synchronised to 192.168.1.10 (stratum 2, root distance 0.004 s), but the last good call "
         "was 7 days ago (--at-least-every 7)"},
        {"no good call recorded", synchronised, onlyFailures, 7, true,
         "chronyd is synchronised to 192.168.1.10 (stratum 2, root distance 0.004 s), but no good call is "
         "recorded (--at-least-every 7)"},
        {"good call made while the clock ran ahead",
         synchronised,
         {Call(false, 9), whileAhead},
         7,
         false,
         "chronyd is synchronised"},
        {"good call dated in the future",
         synchronised,
         {oldLineWhileAhead, Call(false, 1)},
         7,
         true,
         "chronyd is synchronised to 192.168.1.10 (stratum 2, root distance 0.004 s), but the last good call "
         "is dated 2031-12-14 00:30:00 UTC, after now, so its age is not known (--at-least-every 7)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CallGate gate =
            DecideCall(c.query, kActs, 0.1, LastGoodCall(c.calls), kNow, c.atLeastEveryDays);
        EXPECT_EQ(gate.call, c.call);
        EXPECT_TRUE(gate.reason.startsWith(c.reasonStart)) << gate.reason.toStdString();
    }
}

TEST(ChronyQuery, AChronydThatCannotBeReachedGivesChronycsReason)
{
    const ChronyQuery query = QueryChronyTracking("/nonexistent/chronyd.sock");
    EXPECT_FALSE(query.tracking.has_value());
    EXPECT_TRUE(query.error.startsWith("chronyc failed: ")) << query.error.toStdString();
}
