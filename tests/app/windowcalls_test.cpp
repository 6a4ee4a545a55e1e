// The window's recorded Dial and Update, on fake time with a fake clock
// setter.
#include "windowcalls.h"

#include "callrecord.h"
#include "clocktick.h"
#include "contextrig.h"
#include "datetext.h"
#include "fakeclocksetter.h"
#include "mainwindow.h"
#include "sessionstate.h"
#include "setsystemclock.h"
#include "syncsession.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

// The window's Update comes after the call is recorded: the call then reads
// as set when the clock was set, and stays as left when it was not.
TEST(RecordedSession, TheWindowsUpdateRecordsTheCallAsSetOnlyWhenTheClockWasSet)
{
    for (const bool setterAgrees : {true, false}) {
        SCOPED_TRACE(setterAgrees ? "set" : "refused");
        QTemporaryDir dir;
        FakeClockSetter setter;
        setter.answer = setterAgrees
            ? ClockSetResult(ClockSetOutcome::Set)
            : ClockSetResult(ClockSetOutcome::Refused, QStringLiteral("Not allowed"));
        ContextRig rig(setter);
        rig.view.answer = true; // to the zone question, which this machine's zone may raise
        rig.ctx.settingsDir = dir.path();
        rig.feedService(NistService(), 2250ms);
        WindowCalls calls;

        EXPECT_EQ(calls.dial(rig.ctx), QString());
        ASSERT_EQ(rig.ctx.session.state, StateReceived);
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

namespace {

// The main window on the rig's context, its commands the program's.
struct WindowOnRig {
    explicit WindowOnRig(ContextRig &rig)
        : rig(rig)
    {
        MainWindowCommands commands;
        commands.dial = [this] { calls.dial(this->rig.ctx); };
        commands.update = [this] { calls.update(this->rig.ctx); };
        commands.hangup = [this] { CancelSyncSession(this->rig.ctx); };
        commands.options = [this] {
            if (options)
                options();
        };
        form = std::make_unique<MainWindow>(rig.ctx, screen, std::move(commands));
        form->show();
    }
    ContextRig &rig;
    WindowCalls calls;
    ViewRelay screen;
    std::function<void()> options;
    std::unique_ptr<MainWindow> form;
};

// Closing the window during a call hangs up first, as Hangup does, and the
// window goes once the line is down; the call is recorded as cancelled.
TEST(ClosingTheWindow, DuringACallHangsUpFirstAndRecordsTheCallCancelled)
{
    QTemporaryDir dir;
    ContextRig rig;
    rig.ctx.settingsDir = dir.path();
    rig.feedService(NistService(), 2250ms);
    WindowOnRig window(rig);
    bool stillShownWhileHangingUp = false;
    // Once the service's lines come, the desktop asks the window to close.
    rig.view.onStatus[QStringLiteral("Synchronizing")] = [&] {
        rig.time.after(1500ms, [&] {
            window.form->close();
            stillShownWhileHangingUp = window.form->isVisible();
        });
    };

    window.form->buttonClick(mainwindow::buttons::Dial);

    EXPECT_TRUE(stillShownWhileHangingUp) << "it waits for the line to go down";
    EXPECT_FALSE(window.form->isVisible());
    EXPECT_EQ(rig.modem.hangups, 1);
    EXPECT_FALSE(rig.modem.connected());
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_EQ(rig.ctx.session.state, StateFailed);
    const QList<CallEntry> entries = CallRecord(dir.path()).readLast(kHistoryRows).entries;
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].kind, EntryKind::Cancelled);
    EXPECT_FALSE(entries[0].ok);

    // When nothing is under way it simply closes.
    window.form->show();
    window.form->close();
    EXPECT_FALSE(window.form->isVisible());
}

// A zone changed in Options after a call: New Date shows the new zone at
// once, and Update's question speaks of what New Date shows.
TEST(ZoneChangedAfterACall, NewDateFollowsAtOnceAndUpdateMeansWhatItShows)
{
    QTemporaryDir dir;
    FakeClockSetter setter;
    ContextRig rig(setter);
    rig.ctx.settingsDir = dir.path();
    rig.feedService(NistService(), 0ms);
    WindowOnRig window(rig);
    window.form->buttonClick(mainwindow::buttons::Dial);
    ASSERT_EQ(rig.ctx.session.state, StateReceived);
    ClockTick(rig.ctx);
    const QString before = rig.view.receivedTime;
    ASSERT_FALSE(before.isEmpty());

    // Options -> Time: from UTC-5 to UTC+1 with daylight saving, OK.
    window.options = [&] {
        rig.ctx.timeSettings.zoneOffset = 1;
        rig.ctx.timeSettings.daylightSaving = 1;
    };
    window.form->buttonClick(mainwindow::buttons::Options);
    const QDateTime shown = ReceivedLocalTime(rig.ctx.session.received, rig.time.monotonic());
    EXPECT_EQ(rig.view.receivedTime, GeneralDateText(shown)) << "at once, not at the next tick";
    EXPECT_EQ(shown, ReceivedLocalTime(rig.ctx.session.received, rig.time.monotonic()));
    const QDateTime utc = ReceivedUtc(rig.ctx.session.received, rig.time);
    EXPECT_EQ(shown.time().hour(), utc.addSecs(2 * 3600).time().hour());

    // The question Update asks names New Date's time, in the new zone.
    const QString fact = ZoneDifferenceText(rig.ctx.timeSettings, utc, [](qint64) { return 0; });
    EXPECT_TRUE(fact.contains(QStringLiteral("not the %1 in New Date").arg(shown.toString("HH:mm"))))
        << fact.toStdString() << " / " << rig.view.receivedTime.toStdString();
}

// While the settings' zone is not this computer's, a line of its own says
// which New Date shows and where it is set; the settings stay as they are.
TEST(FirstStart, TheWindowSaysWhenTheSettingsZoneIsNotTheComputers)
{
    ContextRig rig;
    WindowOnRig window(rig);
    const QDateTime now = rig.time.systemUtc();
    const int here = SystemUtcOffsetAt(now.toMSecsSinceEpoch());
    rig.ctx.timeSettings.zoneOffset = qint16(here / 3600);
    rig.ctx.timeSettings.daylightSaving = 0;
    window.form->refreshZoneNotice();
    EXPECT_EQ(window.form->zoneNoticeText(), QString()) << "agreeing zones need no word";

    rig.ctx.timeSettings.zoneOffset = qint16(here / 3600 - 5);
    const TimeSettings before = rig.ctx.timeSettings;
    window.form->refreshZoneNotice();
    EXPECT_EQ(window.form->zoneNoticeText(),
              QStringLiteral("New Date shows %1, set in Options \u2192 Time; this computer is on %2.")
                  .arg(UtcOffsetText(here - 5 * 3600), UtcOffsetText(here)));
    EXPECT_EQ(rig.ctx.timeSettings, before);
    auto *notice = window.form->findChild<QLabel *>(mainwindow::controls::ZoneNotice);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    for (QWidget *other : window.form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != notice && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(notice->geometry()))
                << other->objectName().toStdString();
        }
    }
}

// The status texts stay as they are; beside them the window shows how far
// the call is, then how long Update may still set the clock.
TEST(Progress, SecondsAndSamplesDuringTheCallThenTheTimeLeftToUpdate)
{
    // The window records its call: in a folder of the test's own.
    QTemporaryDir dir;
    ContextRig rig;
    rig.ctx.settingsDir = dir.path();
    // A calibrated line: the call takes five seconds of it.
    rig.ctx.calibrateLineDelay = true;
    rig.feedService(NistService(), 0ms, 1000, [](const QDateTime &utc) {
        QByteArray line = ContextRig::NistLine(utc);
        line.back() = '#';
        return line;
    });
    WindowOnRig window(rig);
    QStringList shownWhileSynchronizing;
    rig.view.onStatus[QStringLiteral("Synchronizing")] = [&] {
        for (int s = 1; s <= 12; ++s)
            rig.time.after(std::chrono::seconds(s), [&] {
                window.form->refreshProgress();
                shownWhileSynchronizing << window.form->progressText();
            });
    };
    window.form->buttonClick(mainwindow::buttons::Dial);
    ASSERT_EQ(rig.ctx.session.state, StateReceived);
    EXPECT_TRUE(rig.view.statuses.contains(QStringLiteral("Synchronizing")));
    ASSERT_FALSE(shownWhileSynchronizing.isEmpty());
    EXPECT_TRUE(shownWhileSynchronizing.first().endsWith(QStringLiteral(" s")))
        << shownWhileSynchronizing.join(" | ").toStdString();
    EXPECT_TRUE(shownWhileSynchronizing.join(u'|').contains(QStringLiteral(" samples")))
        << shownWhileSynchronizing.join(" | ").toStdString();

    window.form->refreshProgress();
    EXPECT_TRUE(window.form->progressText().startsWith(QStringLiteral("Update within 9:")))
        << window.form->progressText().toStdString();
    rig.time.advance(std::chrono::minutes(11));
    window.form->refreshProgress();
    EXPECT_EQ(window.form->progressText(), QStringLiteral("Too old to set"));
}

} // namespace
