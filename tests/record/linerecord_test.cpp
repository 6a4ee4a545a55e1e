// A call's line in calls.log: written and read back whole, left out of the
// lines of calls that have none, a line from before it read as before, and
// a "line" that cannot be read passed over without losing the call; the
// history's text tells the newest call's line.
#include "historyexport.h"
#include "linerecord.h"

#include <gtest/gtest.h>

using namespace tocksmith;

namespace {

CallEntry GoodCall()
{
    CallEntry call;
    call.start = QDateTime(QDate(2026, 12, 16), QTime(7, 11, 40), Qt::UTC);
    call.service = "NIST";
    call.number = "13034944774";
    call.ok = true;
    call.result = "2026-12-16 02:11:47";
    call.offsetSeconds = 0.412;
    call.calibrated = true;
    call.samples = 5;
    return call;
}

CallLine Line()
{
    CallLine line;
    line.roundTripMs = 90;
    line.receivedLevelDbm = -21;
    line.transmitLevelDbm = -12;
    line.noiseLevelDbm = -70;
    line.retrains = 0;
    line.terminationCause = 0x51;
    line.termination = "hung up by the computer (ATH)";
    line.echoes = 7;
    line.verdict = "The line looks circuit-switched: a round trip of 90 ms";
    return line;
}

TEST(CallLineRecord, ReadBackWholeAndOlderLinesAsBefore)
{
    CallEntry withLine = GoodCall();
    withLine.line = Line();
    CallEntry packet = GoodCall();
    CallLine packetLine;
    packetLine.roundTripMs = 520;
    packetLine.packetSwitched = true;
    packetLine.accuracyMs = 260;
    packetLine.verdict = "VoIP";
    packet.line = packetLine;
    for (const CallEntry &call : {withLine, packet, GoodCall()}) {
        const QByteArray text = CallEntryLine(call);
        EXPECT_EQ(text.contains("\"line\":"), call.line.has_value()) << text.toStdString();
        EXPECT_EQ(ParseCallEntryLine(text), call) << text.toStdString();
    }
    EXPECT_TRUE(CallEntryLine(withLine).contains(
        ",\"line\":{\"echoes\":7,\"noiseDbm\":-70,\"packetSwitched\":false,\"receivedDbm\":-21,\"retrains\":0,"
        "\"roundTripMs\":90,\"termination\":\"hung up by the computer (ATH)\",\"terminationCause\":81,"
        "\"transmitDbm\":-12,\"verdict\":\"The line looks circuit-switched: a round trip of 90 ms\"},"));

    const QByteArray older = CallEntryLine(GoodCall());
    QByteArray unreadable = older;
    unreadable.insert(unreadable.size() - 1, ",\"line\":{\"roundTripMs\":\"far\"}");
    const std::optional<CallEntry> read = ParseCallEntryLine(unreadable);
    ASSERT_TRUE(read) << "the call stands without its line";
    EXPECT_EQ(*read, GoodCall());
}

TEST(CallLineRecord, TheHistoryTellsTheNewestCallsLine)
{
    CallEntry first = GoodCall();
    first.line = Line();
    CallEntry second = GoodCall();
    second.start = second.start.addDays(1);
    second.line = Line();
    second.line->roundTripMs = 120;
    const QDateTime now = second.start.addSecs(3600);
    const QString text = HistoryText({first, second, GoodCall()}, now);
    EXPECT_TRUE(
        text.endsWith("Line of the call of 2026-12-17 07:11 UTC: round trip 120 ms, received -21 dBm, "
                      "transmitted -12 dBm, noise -70 dBm, 0 retrains, ended: hung up by the computer "
                      "(ATH), 7 echoes measured. The line looks circuit-switched: a round trip of 90 "
                      "ms.\n"))
        << text.toStdString();
    EXPECT_FALSE(HistoryText({GoodCall()}, now).contains("Line of the call"));
}

} // namespace
