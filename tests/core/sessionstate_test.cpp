// Session bookkeeping: the status panel's texts and the reset at start-up.
#include "context.h"
#include "contextrig.h"
#include "recordingview.h"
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
    test::InertDevices inert;
    Context ctx(inert.devices(view));
    for (const auto &row : table) {
        ShowStatus(ctx, StatusCode(row.code));
        EXPECT_EQ(view.status, QString::fromLatin1(row.text)) << row.code;
    }
}

TEST(ResetSessionTest, StartsIdleAndClearsTheFailure)
{
    test::RecordingView view;
    test::InertDevices inert;
    Context ctx(inert.devices(view));
    ctx.sessionState = StateRunning;
    ctx.sessionFailed = true;
    view.toolbar = ToolbarRowFor(StateRunning);

    ResetSession(ctx);
    EXPECT_EQ(ctx.sessionState, StateStart);
    EXPECT_FALSE(ctx.sessionFailed);
    EXPECT_EQ(view.toolbar, (ToolbarRow{true, false, true, true, true, true}));
}

} // namespace
} // namespace tocksmith
