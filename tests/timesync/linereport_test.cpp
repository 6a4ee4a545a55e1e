// What a call keeps of its line: the round trips the service measured from
// the echoes and the modem's report after the hang-up, on a whole calibrated
// call on scripted time, and the verdict's word on what accuracy to expect.
#include "calltally.h"
#include "capture.h"
#include "contextrig.h"
#include "linereport.h"
#include "scriptedservice.h"
#include "syncsession.h"

#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;

QByteArray Report(int roundTripMs)
{
    return "\r\nDIAG <2A4D3263 10=15 11=C 12=46 17=" + QByteArray::number(roundTripMs, 16).toUpper()
        + " 32=0 60=51>\r\n\r\nOK\r\n";
}

TEST(LineReport, ACalibratedCallKeepsTheServicesRoundTripsAndTheModemsReport)
{
    ContextRig rig;
    rig.chooseService(NistService());
    rig.ctx.calibrateLineDelay = true;
    ScriptedService service(rig, LineModelOf(NistService()), 1500ms, 80ms);
    rig.modem.replies["AT#UD"] = Report(160);

    RunSyncSession(rig.ctx);

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    const QList<std::chrono::microseconds> &echoes = rig.ctx.session.echoRoundTrips;
    ASSERT_GE(echoes.size(), kCalibratedSeconds);
    for (const std::chrono::microseconds roundTrip : echoes)
        EXPECT_NEAR(double(roundTrip.count()), 160000, 200); // twice NIST's advance, to its 0.1 ms
    const CallEntry entry =
        CallTally().entry(rig.ctx, QDateTime::currentDateTimeUtc(), ClockAction::Left, {});
    ASSERT_TRUE(entry.line);
    EXPECT_EQ(entry.line->roundTripMs, 160);
    EXPECT_EQ(entry.line->receivedLevelDbm, -21);
    EXPECT_EQ(entry.line->retrains, 0);
    EXPECT_EQ(entry.line->termination, "hung up by the computer (ATH)");
    EXPECT_EQ(entry.line->echoes, echoes.size());
    EXPECT_FALSE(entry.line->packetSwitched);
    EXPECT_TRUE(entry.line->verdict.startsWith("The line looks circuit-switched: a round trip of 160 ms, the "
                                               "middle half of the echoes within 0"))
        << entry.line->verdict.toStdString();
    EXPECT_TRUE(
        entry.line->verdict.endsWith("; expect a calibrated call to be good to a millisecond or two"));

    // A call that never connected has no line to tell of.
    ContextRig busy;
    busy.modem.dialOutcome = ScriptedModem::Dial::Busy;
    busy.modem.replies["AT#UD"] = Report(160);
    RunSyncSession(busy.ctx);
    EXPECT_FALSE(busy.modem.commands.contains("AT#UD"));
    EXPECT_FALSE(CallTally().entry(busy.ctx, QDateTime::currentDateTimeUtc(), ClockAction::Left, {}).line);
}

TEST(LineReport, TheVerdictSaysWhatAccuracyToExpect)
{
    using std::chrono::microseconds;
    const QList<microseconds> steady(6, microseconds(90000));
    const QList<microseconds> jittery{40ms, 90ms, 140ms, 60ms, 120ms, 80ms};
    const struct {
        const char *name;
        QByteArray report;
        QList<microseconds> echoes;
        bool calibrated;
        bool packetSwitched;
        const char *ends;
    } cases[] = {
        {"a circuit, calibrated", Report(90), steady, true, false,
         "; expect a calibrated call to be good to a millisecond or two"},
        {"a circuit, uncalibrated",
         Report(90),
         {},
         false,
         false,
         "; expect an uncalibrated call to be late by up to about 45 ms, the line's one-way delay, less what "
         "the service assumed"},
        {"no round trip, uncalibrated",
         "\r\nDIAG <2A4D3263 10=15>\r\nOK\r\n",
         {},
         false,
         false,
         "; expect an uncalibrated call to be late by the line's one-way delay, 20 to 200 ms, less what the "
         "service assumed"},
        {"the modem's round trip past a circuit's",
         Report(520),
         {},
         false,
         true,
         "expect the time to within about ±260 ms (half the round trip), calibrated or not"},
        {"echoes that wander",
         {},
         jittery,
         true,
         true,
         "expect the time to within about ±70 ms (half the round trip), calibrated or not"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.lineReport = c.report;
        session.echoRoundTrips = c.echoes;
        session.received.calibrated = c.calibrated;
        const std::optional<LineReport> line = ReportOfLine(session);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->verdict.packetSwitched, c.packetSwitched);
        EXPECT_TRUE(line->verdict.reason.endsWith(c.ends)) << line->verdict.reason.toStdString();
    }
    Session nothing;
    nothing.lineReport = "\r\nERROR\r\n";
    EXPECT_FALSE(ReportOfLine(nothing));
}

} // namespace
} // namespace tocksmith::test
