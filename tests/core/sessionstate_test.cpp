// Session bookkeeping: the status panel's texts, the reset at start-up, and
// what a new call and a pending change of the clock do to the session.
#include "recordingview.h"
#include "session.h"
#include "sessionstate.h"

#include <gtest/gtest.h>

namespace tocksmith {
namespace {

TEST(StatusTextTest, EveryCodeHasItsText)
{
    const struct {
        qint16 code;
        const char *text;
    } table[] = {
        {0, "Unknown Error!"},
        {1, "Dialing"},
        {2, "Connecting"},
        {3, "Busy"},
        {4, "Synchronizing"},
        {5, "Disconnecting"},
        {6, "Offline"},
        {7, "Modem Not Responding!"},
        {8, "Connection Lost!"},
        {9, "Unable To Synchronize!"},
        {10, ""},
        {11, "Unknown Status 11"},
        {12, "Inititalizing Modem"},
        {13, "Unknown Status 13"},
        {-1, "Unknown Status -1"},
        {32767, "Unknown Status 32767"},
        {-32768, "Unknown Status -32768"},
    };
    test::RecordingView view;
    for (const auto &row : table) {
        ShowStatus(view, StatusCode(row.code));
        EXPECT_EQ(view.status, QString::fromLatin1(row.text)) << row.code;
    }
}

TEST(ResetSessionTest, StartsIdleAndClearsTheFailure)
{
    test::RecordingView view;
    Session session;
    session.state = StateRunning;
    session.failed = true;
    view.toolbar = ToolbarRowFor(StateRunning);

    ResetSession(view, session);
    EXPECT_EQ(session.state, StateStart);
    EXPECT_FALSE(session.failed);
    EXPECT_EQ(view.toolbar, (ToolbarRow{true, false, true, true, true, true}));
}

TEST(SessionTest, ANewCallForgetsTheLastOnesFailureButNotItsTime)
{
    Session session;
    session.state = StateFailed;
    session.failed = true;
    session.outcome = FailedCall(kBusyMessage);
    session.received.decodedDateTime = QDateTime(QDate(2026, 12, 15), QTime(12, 4, 0), Qt::UTC);

    session.beginCall();
    EXPECT_EQ(session.state, StateRunning);
    EXPECT_FALSE(session.failed);
    EXPECT_TRUE(session.outcome.received());
    EXPECT_TRUE(session.received.decodedDateTime.isValid()) << "Update may still read the last time";
}

TEST(SessionTest, APendingChangeOfTheClockHoldsDialAndUpdateInEveryState)
{
    for (const SessionState state : {StateStart, StateRunning, StateHangingUp, StateReceived, StateUserHangup,
                                     StateFailed, StateClockSet}) {
        Session session;
        session.state = state;
        EXPECT_EQ(session.toolbarRow(), ToolbarRowFor(state)) << state;
        session.clockChangePending = true;
        ToolbarRow held = ToolbarRowFor(state);
        held[kDialButton] = held[kUpdateButton] = false;
        EXPECT_EQ(session.toolbarRow(), held) << state;
    }
}

} // namespace
} // namespace tocksmith
