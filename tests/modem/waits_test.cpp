#include "contextrig.h"
#include "waits.h"

#include <gtest/gtest.h>

#include <vector>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;

struct Arrival {
    int ms;
    QByteArray bytes;
};

QByteArray Filler(int n)
{
    return QByteArray(n, 'x');
}

// Opens the fake port and schedules the input.
void Feed(ContextRig &rig, const std::vector<Arrival> &input)
{
    rig.port.setPortOpen(true);
    for (const Arrival &a : input)
        rig.port.receiveAfter(std::chrono::milliseconds(a.ms), a.bytes);
}

constexpr WaitOutcome kMatched = WaitOutcome::Matched;
constexpr WaitOutcome kTimedOut = WaitOutcome::TimedOut;

struct ConnectCase {
    const char *name;
    std::vector<Arrival> input;
    qint16 seconds;
    WaitOutcome outcome;
    ConnectResult connect;
    QByteArray reply; // only "CONNECT" brings text back
    int endMs;
};

TEST(WaitForConnect, ResultsFromInputTable)
{
    const std::vector<ConnectCase> cases = {
        // clang-format off
        {"connect with speed", {{300, "\r\nCONNECT 9600\r\n"}}, 90, kMatched, ConnectOk, "\r\nCONNECT 9600\r\n", 300},
        {"token split over two reads", {{100, "\r\nCONN"}, {250, "ECT 2400\r\n"}}, 90, kMatched, ConnectOk,
         "\r\nCONNECT 2400\r\n", 250},
        {"time-out", {}, 90, kTimedOut, ConnectTimeout, "", 90000},
        {"lower case is not the token", {{100, "connect 9600\r\n"}}, 90, kTimedOut, ConnectTimeout, "", 90000},
        {"no carrier", {{100, "\r\nNO CARRIER\r\n"}}, 90, kMatched, ConnectNoCarrier, "", 100},
        {"no dialtone", {{100, "\r\nNO DIALTONE\r\n"}}, 90, kMatched, ConnectNoDialtone, "", 100},
        {"no dial tone", {{100, "\r\nNO DIAL TONE\r\n"}}, 90, kMatched, ConnectNoDialtone, "", 100},
        {"busy", {{100, "\r\nBUSY\r\n"}}, 90, kMatched, ConnectBusy, "", 100},
        {"connect and busy in one buffer", {{100, "\r\nCONNECT\r\nBUSY\r\n"}}, 90, kMatched, ConnectBusy, "", 100},
        {"busy and no carrier: no carrier first", {{100, "BUSY NO CARRIER"}}, 90, kMatched, ConnectNoCarrier, "", 100},
        {"failure word split over reads", {{100, "NO DIAL"}, {200, " TONE"}}, 90, kMatched, ConnectNoDialtone, "", 200},
        {"exactly 4000 characters are kept",
         {{100, Filler(3992) + "NO CARRI"}, {200, "ER\r\n"}}, 90, kMatched, ConnectNoCarrier, "", 200},
        {"past 4000 the failure word across the cut is lost",
         {{100, Filler(3993) + "NO CARRI"}, {200, "ER\r\n"}}, 90, kTimedOut, ConnectTimeout, "", 90000},
        {"past 4000 the token across the cut is still found",
         {{100, Filler(3999) + "CONNE"}, {200, "CT 1200\r\n"}}, 90, kMatched, ConnectOk, "xxCONNECT 1200\r\n", 200},
        {"0 seconds: input already waiting is read once",
         {{0, "CONNECT 300\r\n"}}, 0, kMatched, ConnectOk, "CONNECT 300\r\n", 0},
        // clang-format on
    };
    for (const ConnectCase &c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig rig;
        Feed(rig, c.input);
        if (!c.input.empty() && c.input.front().ms == 0) // waiting before the call
            rig.time.processEvents();
        const WaitResult result = WaitForConnect(rig.ctx, rig.port, "CONNECT", c.seconds);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.connect, c.connect);
        EXPECT_EQ(result.reply, c.reply);
        EXPECT_EQ(rig.nowMs(), c.endMs);
        EXPECT_TRUE(rig.ctx.session.inputResidue.isEmpty());
    }
}

struct ReplyCase {
    const char *name;
    QByteArray residueBefore;
    std::vector<Arrival> input;
    WaitOutcome outcome;
    QByteArray reply;
    QByteArray residueAfter;
    int reads;
};

TEST(WaitForReply, ResidueAndInputTable)
{
    const std::vector<ReplyCase> cases = {
        // clang-format off
        {"echo, line ends and OK make the reply", "", {{20, "AT\r\r\nOK\r\n"}}, kMatched, "AT\r\r\nOK\r\n", "", 1},
        {"token split over two reads", "", {{20, "AT\r\r\nO"}, {40, "K\r\n"}}, kMatched, "AT\r\r\nOK\r\n", "", 2},
        {"lower case does not match", "", {{20, "ok\r\n"}}, kTimedOut, "", "", 1},
        {"silence times out", "", {}, kTimedOut, "", "", 0},
        {"token in the residue: port untouched", "1OK2", {{20, "OK"}}, kMatched, "1", "2", 0},
        {"token ending the residue", "abcOK", {}, kMatched, "abc", "", 0},
        {"residue without token starts the buffer and stays", "O", {{20, "K\r\n"}}, kMatched, "OK\r\n", "O", 1},
        {"token straddling the 4000 cut is found", "", {{20, Filler(4000) + "O"}, {40, "K"}}, kMatched, "xOK", "", 2},
        // clang-format on
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig rig;
        Feed(rig, c.input);
        rig.ctx.session.inputResidue = c.residueBefore;
        const WaitResult result = WaitForReply(rig.ctx, rig.port, "OK", 1);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.reply, c.reply);
        EXPECT_EQ(rig.ctx.session.inputResidue, c.residueAfter);
        EXPECT_EQ(rig.port.inputReads, c.reads);
    }
}

TEST(WaitForMarker, ReplyIsTextBeforeMarkerRestGoesToResidue)
{
    const struct {
        const char *name;
        QByteArray input;
        QByteArray reply;
        QByteArray residue;
    } cases[] = {
        {"marker mid-text", "\r\n61389 26-12-15 17:04:09 00 0 +.1 045.0 UTC(NIST) *\r\n",
         "\r\n61389 26-12-15 17:04:09 00 0 +.1 045.0 UTC(NIST) ", "\r\n"},
        {"marker first gives an empty reply", "*tail", "", "tail"},
        {"marker last leaves no residue", "head*", "head", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig rig;
        Feed(rig, {{500, c.input}});
        const WaitResult result = WaitForMarker(rig.ctx, rig.port, "*", 15);
        EXPECT_EQ(result.outcome, kMatched);
        EXPECT_EQ(result.reply, c.reply);
        EXPECT_EQ(rig.ctx.session.inputResidue, c.residue);
    }
}

// Either marker is on time here, wherever it stands.
class EitherMarker final : public OnTimeRule {
public:
    Verdict judge(QByteArrayView seen) const override
    {
        const char c = seen.back();
        return c == '*' || c == '#' ? Verdict{true, 0} : Verdict{};
    }
    int contextBytes() const override { return 0; }
};

TEST(WaitForOnTimeText, EitherMarkerEndsTheWaitAndIsNamed)
{
    ContextRig rig;
    const EitherMarker rule;
    Feed(rig, {{200, "line one #\r\nline two *\r\n"}, {700, "three#"}});
    rig.port.setOnTimeRule(&rule, false);
    const MonoTime deadline = 15s;
    const OnTimeWait first = WaitForOnTimeText(rig.ctx, rig.port, deadline);
    ASSERT_EQ(first.outcome, kMatched);
    EXPECT_EQ(first.text->text, "line one #");
    EXPECT_EQ(first.text->arrival.elapsed, 200ms);
    // The second was framed by the same read, the third by a later one.
    const OnTimeWait second = WaitForOnTimeText(rig.ctx, rig.port, deadline);
    EXPECT_EQ(second.text->text, "\r\nline two *");
    EXPECT_EQ(second.text->arrival.elapsed, 200ms);
    const OnTimeWait third = WaitForOnTimeText(rig.ctx, rig.port, deadline);
    EXPECT_EQ(third.text->text, "\r\nthree#");
    EXPECT_EQ(rig.nowMs(), 700);
    // Without the rule the plain marker wait takes only its own token.
    rig.port.setOnTimeRule(nullptr, false);
    Feed(rig, {{900, "a#b*"}});
    const WaitResult plain = WaitForMarker(rig.ctx, rig.port, "*", 15);
    EXPECT_EQ(plain.reply, "a#b");
}

TEST(WaitForOnTimeText, EndsAtTheDeadlineAtAHangupAndWhenThePortFails)
{
    const EitherMarker rule;
    const struct {
        const char *name;
        std::function<void(ContextRig &)> during; // at 300 ms
        WaitOutcome outcome;
        int endMs;
    } cases[] = {
        {"silence until the deadline", {}, kTimedOut, 2000},
        {"no marker: the text goes on", [](ContextRig &r) { r.port.receive("61389 26-12-15"); }, kTimedOut,
         2000},
        {"hang-up", [](ContextRig &r) { r.ctx.session.state = StateUserHangup; }, WaitOutcome::Interrupted,
         300},
        {"device gone", [](ContextRig &r) { r.port.vanish(); }, WaitOutcome::PortFailed, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig rig;
        Feed(rig, {});
        rig.port.setOnTimeRule(&rule, false);
        if (c.during)
            rig.time.after(300ms, [&rig, &c] { c.during(rig); });
        const OnTimeWait wait = WaitForOnTimeText(rig.ctx, rig.port, 2s);
        EXPECT_EQ(wait.outcome, c.outcome);
        EXPECT_FALSE(wait.text.has_value());
        EXPECT_EQ(rig.nowMs(), c.endMs);
    }
}

TEST(WaitForMarker, TwoMarkersInOneReadServeTwoWaits)
{
    ContextRig rig;
    Feed(rig, {{200, "58000 123 170409 UTC\r\n*\r\n58000 123 170410 UTC\r\n*\r\n"}});
    const WaitResult first = WaitForMarker(rig.ctx, rig.port, "*", 15);
    EXPECT_EQ(first.outcome, kMatched);
    EXPECT_EQ(first.reply, "58000 123 170409 UTC\r\n");
    EXPECT_EQ(rig.port.inputReads, 1);

    const WaitResult second = WaitForMarker(rig.ctx, rig.port, "*", 15);
    EXPECT_EQ(second.reply, "\r\n58000 123 170410 UTC\r\n");
    EXPECT_EQ(rig.ctx.session.inputResidue, "\r\n");
    EXPECT_EQ(rig.port.inputReads, 1);
    EXPECT_EQ(second.outcome, kMatched);
    EXPECT_EQ(rig.nowMs(), 200);
}

TEST(WaitForMarker, ResidueBeginsTheBufferAndIsReplacedOnMatch)
{
    ContextRig rig;
    Feed(rig, {{100, "56 UTC\r\n*rest"}});
    rig.ctx.session.inputResidue = "58000 123 1704";
    const WaitResult result = WaitForMarker(rig.ctx, rig.port, "*", 15);
    EXPECT_EQ(result.outcome, kMatched);
    EXPECT_EQ(result.reply, "58000 123 170456 UTC\r\n");
    EXPECT_EQ(rig.ctx.session.inputResidue, "rest");
}

// Every input wait, for the rules they share.
using InputWaitFn = WaitResult (*)(Context &, SerialPort &, const QByteArray &, qint16);
const struct {
    const char *name;
    InputWaitFn wait;
} kWaits[] = {
    {"WaitForReply", &WaitForReply},
    {"WaitForMarker", &WaitForMarker},
    {"WaitForConnect", &WaitForConnect},
};

TEST(InputWaits, ReturnAtOnceWhileUserHangupWithoutReading)
{
    for (const auto &w : kWaits) {
        SCOPED_TRACE(w.name);
        ContextRig rig;
        Feed(rig, {});
        rig.port.receive("TOKEN");
        rig.ctx.session.state = StateUserHangup;
        const WaitResult result = w.wait(rig.ctx, rig.port, "TOKEN", 90);
        EXPECT_EQ(result.outcome, WaitOutcome::Interrupted);
        EXPECT_TRUE(result.reply.isEmpty());
        EXPECT_EQ(rig.port.inputReads, 0);
        EXPECT_EQ(rig.nowMs(), 0);
    }
}

TEST(InputWaits, ResidueStepStillRunsWhileUserHangup)
{
    for (const auto &w : kWaits) {
        SCOPED_TRACE(w.name);
        ContextRig rig;
        Feed(rig, {});
        rig.ctx.session.state = StateUserHangup;
        rig.ctx.session.inputResidue = "aTOKENb";
        const WaitResult result = w.wait(rig.ctx, rig.port, "TOKEN", 90);
        EXPECT_EQ(result.outcome, kMatched);
        EXPECT_EQ(result.reply, "a");
        EXPECT_EQ(rig.ctx.session.inputResidue, "b");
    }
}

TEST(InputWaits, ZeroSecondsMakesExactlyOnePass)
{
    for (const auto &w : kWaits) {
        SCOPED_TRACE(w.name);
        ContextRig rig;
        Feed(rig, {{0, "TOK"}});
        rig.time.processEvents(); // "TOK" waits; "EN" comes due during the pass
        rig.port.receiveAfter(std::chrono::milliseconds(0), "EN");
        rig.time.processCalls = 0;
        const WaitResult result = w.wait(rig.ctx, rig.port, "TOKEN", 0);
        EXPECT_EQ(result.outcome, kTimedOut);
        EXPECT_EQ(rig.port.inputReads, 1);
        EXPECT_EQ(rig.time.processCalls, 1);
    }
}

TEST(InputWaits, FailedPortOperationEndsTheWaitWithoutText)
{
    const struct {
        const char *name;
        std::function<void(ContextRig &)> fault;
        int endMs;
    } faults[] = {
        {"reads fail", [](ContextRig &r) { r.port.failInput = true; }, 0},
        {"port closed", [](ContextRig &r) { r.port.setPortOpen(false); }, 0},
        {"device vanishes mid-wait",
         [](ContextRig &r) { r.time.at(std::chrono::milliseconds(700), [&r] { r.port.vanish(); }); }, 700},
    };
    for (const auto &w : kWaits) {
        for (const auto &f : faults) {
            SCOPED_TRACE(std::string(w.name) + ": " + f.name);
            ContextRig rig;
            Feed(rig, {});
            f.fault(rig);
            const WaitResult result = w.wait(rig.ctx, rig.port, "TOKEN", 5);
            EXPECT_EQ(result.outcome, WaitOutcome::PortFailed);
            EXPECT_TRUE(result.reply.isEmpty());
            EXPECT_EQ(rig.nowMs(), f.endMs);
        }
    }
}

TEST(InputWaits, InputLenIsZeroDuringTheWaitAndRestoredAfter)
{
    for (const auto &w : kWaits) {
        for (const bool match : {true, false}) {
            SCOPED_TRACE(std::string(w.name) + (match ? ": match" : ": time-out"));
            ContextRig rig;
            Feed(rig, {{10, match ? QByteArray("0123456789TOKEN") : QByteArray("0123456789")}});
            rig.port.setInputLen(4);
            const WaitResult result = w.wait(rig.ctx, rig.port, "TOKEN", 1);
            EXPECT_EQ(rig.port.inputReads, 1); // one read took everything
            EXPECT_EQ(rig.port.inputLen(), 4);
            EXPECT_EQ(result.outcome, match ? kMatched : kTimedOut);
        }
    }
}

TEST(InputWaits, SleepUntilInputInsteadOfPolling)
{
    ContextRig rig;
    Feed(rig, {{45000, "CONNECT 9600\r\n"}});
    const WaitResult result = WaitForConnect(rig.ctx, rig.port, "CONNECT", 90);
    EXPECT_EQ(result.outcome, kMatched);
    EXPECT_EQ(result.connect, ConnectOk);
    EXPECT_EQ(rig.nowMs(), 45000);
    EXPECT_LE(rig.time.processCalls, 2);
}

TEST(Pause, RunsAtLeastOnePassAndLastsItsSeconds)
{
    const struct {
        qint16 seconds;
        int endMs;
    } cases[] = {{0, 0}, {1, 1000}, {2, 2000}, {-1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        ContextRig rig;
        int clicks = 0;
        rig.time.at(std::chrono::milliseconds(0), [&] { ++clicks; });
        Pause(rig.ctx.devices.pump, rig.ctx.devices.clock, c.seconds);
        EXPECT_EQ(rig.nowMs(), c.endMs);
        EXPECT_EQ(clicks, 1);
        if (c.seconds <= 0) {
            EXPECT_EQ(rig.time.processCalls, 1);
        }
    }
}

TEST(Pause, EventsDuringThePauseRunWithoutEndingIt)
{
    ContextRig rig;
    std::vector<qint64> seen;
    for (int ms : {300, 1200, 1900})
        rig.time.at(std::chrono::milliseconds(ms), [&] { seen.push_back(rig.nowMs()); });
    Pause(rig.ctx.devices.pump, rig.ctx.devices.clock, 2);
    EXPECT_EQ(seen, (std::vector<qint64>{300, 1200, 1900}));
    EXPECT_EQ(rig.nowMs(), 2000);
}

} // namespace
} // namespace tocksmith::test
