#include "redial.h"

#include <gtest/gtest.h>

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
