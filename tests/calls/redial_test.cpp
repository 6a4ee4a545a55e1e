#include "redial.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace tocksmith;
using namespace std::chrono_literals;

TEST(Redial, WaitsGrowToTenMinutesAndStayThere)
{
    const std::pair<int, std::chrono::seconds> cases[] = {{0, 30s},
                                                          {1, 2min},
                                                          {2, 10min},
                                                          {3, 10min},
                                                          {9, 10min}};
    for (const auto &[attempt, delay] : cases)
        EXPECT_EQ(RedialDelay(attempt), delay) << "attempt " << attempt;
    EXPECT_EQ(TotalRedialWait(0), 0s);
    EXPECT_EQ(TotalRedialWait(1), 30s);
    EXPECT_EQ(TotalRedialWait(5), 30s + 2min + 3 * 10min);
}

// Which calls are dialled again, by how they ended; the session's own tests
// (session_test.cpp) check that each failure is named where it happens.
TEST(Redial, TheOutcomeOfTheCallDecides)
{
    const struct {
        CallOutcome call;
        bool redial;
    } cases[] = {
        // The line or the service may go otherwise in a minute.
        {FailedCall(kBusyMessage), true},
        {FailedCall(kNoConnectMessage), true},
        {FailedCall(kNoCarrierMessage), true},
        {FailedCall(kNoDialtoneMessage), true},
        {FailedCall(kGarbledLineMessage, QStringLiteral("Unable To Synchronize Data With NIST")), true},
        // The same modem, number or daemon fails the same way again.
        {FailedCall(kNoModemMessage, QStringLiteral("9600,n,8,1")), false},
        {FailedCall(kInitRefusedMessage, QStringLiteral("ATZ")), false},
        {FailedCall(kUndialableNumberMessage, QStringLiteral("“;”"), QStringLiteral("digits"), QChar(0x2192)),
         false},
        {FailedCall(kSinkRefusedMessage, QStringLiteral("chronyd is not listening")), false},
        // A modem pulled out is not there for the next call either.
        {FailedCall(kDeviceVanishedMessage), false},
        // The user's own cancel, and a call that gave its time.
        {FailedCall(kCancelledMessage), false},
        {CallOutcome{}, false},
        // A line that may still be open is never dialled again, whatever
        // failure the call ended with.
        {FailedCall(kNoHangupAnswerMessage), false},
        {CallOutcome{CallFailure::Busy, QStringLiteral("Busy"), /*hangupUnconfirmed=*/true}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShouldRedial(c.call), c.redial) << c.call.message.toStdString();
}

// A round over a service's numbers, by how each call ends: the next number is
// dialled at once only after a failure another number may mend.
TEST(Redial, ARoundOverTheNumbersGoesOnWhileAnotherNumberMayMendTheCall)
{
    const CallOutcome busy = FailedCall(kBusyMessage);
    const CallOutcome noDialtone = FailedCall(kNoDialtoneMessage);
    const CallOutcome noCarrier = FailedCall(kNoCarrierMessage);
    const CallOutcome answered{};
    const CallOutcome garbled =
        FailedCall(kGarbledLineMessage, QStringLiteral("Unable To Synchronize Data With NIST"));
    const CallOutcome refused = FailedCall(kInitRefusedMessage, QStringLiteral("ATZ"));
    const CallOutcome vanished = FailedCall(kDeviceVanishedMessage);
    const CallOutcome busyLineOpen{CallFailure::Busy, QStringLiteral("Busy"), /*hangupUnconfirmed=*/true};
    const struct {
        const char *name;
        std::vector<CallOutcome> calls; // one a number, in order
        int dialled;                    // numbers the round dialled
        bool received;
    } cases[] = {
        // clang-format off
        {"busy then answer",            {busy, answered},                        2, true},
        {"no carrier then busy then answer", {noCarrier, busy, answered},        3, true},
        {"no dial tone on all",         {noDialtone, noDialtone, noDialtone},    3, false},
        {"answer at the first",         {answered, busy},                        1, true},
        {"a garbled line ends the round", {garbled, answered},                   1, false},
        {"a refused modem ends the round", {refused, answered},                  1, false},
        {"a line left open ends the round", {busyLineOpen, answered},            1, false},
        {"a modem gone ends the round", {vanished, answered},                    1, false},
        {"one number, busy",            {busy},                                  1, false},
        // clang-format on
    };
    for (const auto &c : cases) {
        std::vector<int> dialled;
        const NumberRound round = DialRound(static_cast<int>(c.calls.size()), [&](int index) {
            dialled.push_back(index);
            return c.calls.at(index);
        });
        std::vector<int> expected(c.dialled);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(dialled, expected) << c.name;
        EXPECT_EQ(round.last, c.dialled - 1) << c.name;
        EXPECT_EQ(round.outcome.received(), c.received) << c.name;
        EXPECT_EQ(round.outcome.message, c.calls.at(c.dialled - 1).message) << c.name;
    }
}
