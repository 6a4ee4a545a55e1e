// The window's recorded Dial and Update, on fake time with a fake clock
// setter.
#include "windowcalls.h"

#include "callrecord.h"
#include "contextrig.h"
#include "fakeclocksetter.h"
#include "sessionstate.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

using Service = ContextRig::Service;

// The window's Update comes after the call is recorded: the call then reads
// as set when the clock was set, and stays as left when it was not.
TEST(RecordedSession, TheWindowsUpdateRecordsTheCallAsSetOnlyWhenTheClockWasSet)
{
    for (const bool setterAgrees : {true, false}) {
        SCOPED_TRACE(setterAgrees ? "set" : "refused");
        QTemporaryDir dir;
        FakeClockSetter setter;
        setter.answer = {setterAgrees, setterAgrees ? QString() : QStringLiteral("Not allowed")};
        ContextRig rig(setter);
        rig.view.answer = true; // to the zone question, which this machine's zone may raise
        rig.ctx.settingsDir = dir.path();
        rig.feedService(Service::Nist, 2250ms);
        WindowCalls calls;

        EXPECT_EQ(calls.dial(rig.ctx), QString());
        ASSERT_EQ(rig.ctx.sessionState, StateReceived);
        EXPECT_EQ(calls.update(rig.ctx), QString());
        EXPECT_EQ(setter.calls.size(), 1);
        EXPECT_EQ(calls.update(rig.ctx), QString()) << "a second Update records nothing more";

        const QList<CallEntry> entries = CallRecord(dir.path()).readLast(kHistoryRows).entries;
        ASSERT_EQ(entries.size(), 1);
        EXPECT_TRUE(entries[0].ok);
        EXPECT_EQ(entries[0].clock, setterAgrees ? ClockAction::Set : ClockAction::Left);
    }
}

} // namespace
