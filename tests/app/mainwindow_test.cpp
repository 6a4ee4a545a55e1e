// The main window: its toolbar, the dispatch of a click by the button's key,
// its load with and without settings, and how Help, Exit and closing treat
// the other windows.
#include "aboutdialog.h"
#include "builtinsettings.h"
#include "contextrig.h"
#include "mainwindow.h"
#include "messagecapture.h"
#include "newinstallationnotice.h"
#include "sessionstate.h"
#include "settingsfile.h"
#include "splashwindow.h"
#include "startprogram.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ctx.settingsDir = dir.path();
        MainWindowCommands commands;
        commands.dial = [this] { ran << "dial"; };
        commands.update = [this] { ran << "update"; };
        commands.hangup = [this] { ran << "hangup"; };
        commands.options = [this] { ran << "options"; };
        commands.history = [this] { ran << "history"; };
        form = std::make_unique<MainWindow>(ctx, screen, std::move(commands));
        form->setProgramDir(dir.path());
    }
    void TearDown() override
    {
        form.reset();
        flushDeletes();
    }
    void writeSettings(const char *name)
    {
        ASSERT_FALSE(test::WriteSettingsFile(QDir(dir.path()).filePath(name)).isEmpty());
    }
    ToolbarRow enabledButtons() const
    {
        ToolbarRow row;
        for (int i = 0; i < 6; ++i)
            row[i] = form->toolbarButton(i + 1)->isEnabled();
        return row;
    }

    QTemporaryDir dir;
    test::InertDevices inert;
    ViewRelay screen;
    Context ctx{Devices{inert.port, inert.time, inert.time, inert.clockSetter, screen}};
    QStringList ran;
    std::unique_ptr<MainWindow> form;
};

TEST_F(MainWindowTest, ToolbarButtonsInTheirOrderWithTheirTexts)
{
    const struct {
        const char *caption;
        const char *description;
        const char *toolTip;
    } expected[] = {
        {"Dial", "Dial Time Service", "Dial The Time Service"},
        {"Update", "Update System Time", "Update System Date/Time"},
        {"Hangup", "Hang up ", "Disconnect From Phone Line"},
        {"Options", "Set Time And Modem Options", "Setup time and modem options"},
        {"Help", "Help Information", nullptr},
        {"Exit", "Exit Application", "Exit Application"},
    };
    writeSettings(kPrimarySettingsName);
    form->load();
    const int share = form->findChild<QWidget *>(mainwindow::controls::Toolbar)->width() / 6;
    for (int i = 0; i < 6; ++i) {
        QToolButton *button = form->toolbarButton(i + 1);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), expected[i].caption);
        EXPECT_EQ(button->whatsThis(), expected[i].description);
        if (expected[i].toolTip) {
            EXPECT_EQ(button->toolTip(), expected[i].toolTip);
        }
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->width(), share) << expected[i].caption;
    }
    EXPECT_EQ(share, 56);
}

TEST_F(MainWindowTest, ToolbarFollowsTheSessionState)
{
    //                       Dial   Update Hangup Options Help   Exit
    const ToolbarRow idle = {true, false, true, true, true, true};
    const struct {
        SessionState state;
        ToolbarRow row;
    } rows[] = {
        {StateStart, idle},
        {StateRunning, {false, false, true, false, false, false}},
        {StateHangingUp, {false, false, false, true, true, false}},
        {StateReceived, {false, true, true, true, true, true}},
        {StateUserHangup, {false, false, false, true, true, false}},
        {StateFailed, idle},
        {StateClockSet, idle},
        // A state no code names.
        {SessionState(-1), idle},
    };
    for (const auto &r : rows) {
        ctx.session.state = r.state;
        UpdateToolbar(ctx.devices.view, ctx.session);
        EXPECT_EQ(enabledButtons(), r.row) << "session.state " << r.state;
    }
}

TEST_F(MainWindowTest, DispatchesByExactKey)
{
    const struct {
        const char *key;
        QStringList ran;
    } cases[] = {
        {mainwindow::buttons::Dial, {"dial"}},
        {mainwindow::buttons::Update, {"update"}},
        {mainwindow::buttons::Hangup, {"hangup"}},
        {mainwindow::buttons::Options, {"options"}},
        {"dial", {}},
        {"Dial ", {}},
        {"", {}},
        {"Hang up ", {}},
    };
    for (const auto &c : cases) {
        ran.clear();
        form->buttonClick(QString::fromLatin1(c.key));
        EXPECT_EQ(ran, c.ran) << '"' << c.key << '"';
    }
    EXPECT_EQ(form->aboutWindow(), nullptr);
}

TEST_F(MainWindowTest, ClickingAButtonRunsItsCommand)
{
    writeSettings(kPrimarySettingsName);
    form->load();
    for (int position = 1; position <= 4; ++position)
        form->toolbarButton(position)->setEnabled(true);
    for (int position = 1; position <= 4; ++position)
        form->toolbarButton(position)->click();
    EXPECT_EQ(ran, QStringList({"dial", "update", "hangup", "options"}));
}

// The link sits in the free space right of New Date: every classic control
// keeps its place, and the line under New Date its whole width.
TEST_F(MainWindowTest, TheHistoryLinkOpensTheHistoryBesideNewDateOverlappingNothing)
{
    writeSettings(kPrimarySettingsName);
    form->load();
    auto *link = form->findChild<QLabel *>(mainwindow::controls::History);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(link->text(), QStringLiteral("<a href=\"history\">History…</a>"));
    EXPECT_TRUE(form->rect().contains(link->geometry()));
    for (QWidget *other : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != link && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(link->geometry())) << other->objectName().toStdString();
        }
    }
    const QRect newDate = form->findChild<QLabel *>(mainwindow::controls::ReceivedTime)->geometry();
    EXPECT_EQ(link->geometry().top(), newDate.top());
    EXPECT_GT(link->geometry().left(), newDate.right());
    EXPECT_LE(link->sizeHint().width(), link->width());

    emit link->linkActivated(QStringLiteral("history"));
    EXPECT_EQ(ran, QStringList{"history"});
}

TEST_F(MainWindowTest, LoadWithReadableSettingsShowsOfflineAndTheIdleRow)
{
    writeSettings(kPrimarySettingsName);
    ctx.session.state = StateFailed;
    form->load();

    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->statusText(), QStringLiteral("Offline"));
    EXPECT_EQ(enabledButtons(), ToolbarRowFor(StateStart));
    EXPECT_FALSE(form->toolbarButton(2)->isEnabled());
    EXPECT_EQ(form->warningWindow(), nullptr);
    EXPECT_TRUE(form->systemTimeText().isEmpty());
    EXPECT_TRUE(form->receivedTimeText().isEmpty());
}

TEST_F(MainWindowTest, WarningIsShownOnTopWhenNoSettingsOrATemplateWereFound)
{
    const struct {
        const char *file;
        bool warning;
    } cases[] = {
        {nullptr, true},
        {kTemplateSettingsName, true},
        {kSecondarySettingsName, false},
    };
    for (const auto &c : cases) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        if (c.file)
            writeSettings(c.file);
        form->load();
        NewInstallationNotice *warning = form->warningWindow();
        EXPECT_EQ(warning != nullptr, c.warning) << (c.file ? c.file : "no file");
        if (warning) {
            EXPECT_TRUE(warning->isVisible());
            EXPECT_FALSE(warning->isModal());
            EXPECT_EQ(warning->windowTitle(), QStringLiteral("Warning!"));
            EXPECT_TRUE(warning->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_EQ(warning->findChild<QLabel *>(newinstallationnotice::controls::Message)->text(),
                      QStringLiteral("Tocksmith Has Detected A New Installation. Please select the "
                                     "Options button, then run Auto-Configure."));
            warning->close();
            flushDeletes();
        }
    }
}

TEST_F(MainWindowTest, HelpTwiceOpensOneAboutWindow)
{
    form->buttonClick(mainwindow::buttons::Help);
    QPointer<AboutDialog> first = form->aboutWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    first->move(first->pos() + QPoint(7, 5));
    const QPoint moved = first->pos();

    form->buttonClick(mainwindow::buttons::Help);
    flushDeletes();
    EXPECT_EQ(form->aboutWindow(), first.data());
    EXPECT_EQ(first->pos(), moved);
    int abouts = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        abouts += qobject_cast<AboutDialog *>(w) != nullptr;
    EXPECT_EQ(abouts, 1);
}

TEST_F(MainWindowTest, ExitStopsTheTickAndClosesAboutAndTheWindow)
{
    writeSettings(kPrimarySettingsName);
    form->load();
    form->buttonClick(mainwindow::buttons::Help);
    QPointer<AboutDialog> about = form->aboutWindow();
    ctx.clockTickTimer.start();

    form->buttonClick(mainwindow::buttons::Exit);
    flushDeletes();
    EXPECT_FALSE(ctx.clockTickTimer.isActive());
    EXPECT_TRUE(about.isNull());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, ClosingTheWindowClosesTheWarningButNotAbout)
{
    form->load(); // no settings: the warning shows
    QPointer<NewInstallationNotice> warning = form->warningWindow();
    ASSERT_TRUE(warning);
    form->buttonClick(mainwindow::buttons::Help);
    QPointer<AboutDialog> about = form->aboutWindow();
    ctx.clockTickTimer.start();

    form->close();
    flushDeletes();
    EXPECT_TRUE(warning.isNull());
    EXPECT_FALSE(ctx.clockTickTimer.isActive());
    ASSERT_FALSE(about.isNull());
    EXPECT_TRUE(about->isVisible());
}

TEST_F(MainWindowTest, IsTheEnginesViewWhileItLives)
{
    EXPECT_TRUE(screen.shows(form.get()));
    ShowStatus(ctx.devices.view, StatusInitialisingModem);
    EXPECT_EQ(form->statusText(), QStringLiteral("Inititalizing Modem"));
    ShowStatus(ctx.devices.view, StatusClear);
    EXPECT_EQ(form->statusText(), QString());
    ctx.devices.view.setSystemTimeText("12/15/2026 1:02:03 PM");
    ctx.devices.view.setReceivedTimeText("12/15/2026 1:02:04 PM");
    EXPECT_EQ(form->systemTimeText(), QStringLiteral("12/15/2026 1:02:03 PM"));
    EXPECT_EQ(form->receivedTimeText(), QStringLiteral("12/15/2026 1:02:04 PM"));

    const auto shown = test::AnswerMessages([this] { ctx.devices.view.showMessage("Modem Not Responding"); });
    test::ExpectProgramMessage(shown, QStringLiteral("Modem Not Responding"));

    const SessionView *const before = form.get();
    form.reset();
    EXPECT_FALSE(screen.shows(before));
    ShowStatus(ctx.devices.view, StatusOffline); // reaches no destroyed window
}

// A failure that can tell why keeps its message as the box's text; the
// reason is the paragraph under it.
TEST_F(MainWindowTest, AReasonFollowsTheMessageAsItsOwnParagraph)
{
    const QString message =
        QStringLiteral("Unable To Find Modem, Check Connections.  Comm Port Set To 9600,n,8,1");
    const QString reason = QStringLiteral("/dev/ttyS0 (COM1): Permission denied.");
    const auto shown = test::AnswerMessages([&] { ctx.devices.view.showMessageWithReason(message, reason); });
    test::ExpectProgramMessage(shown, message);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].informativeText, reason);
}

// Update's questions (a zone other than the computer's, automatic
// synchronisation on) come up as Yes/No boxes with No as the default, so that
// Enter pressed by habit changes nothing; only Yes lets the engine go on.
TEST_F(MainWindowTest, AsksTheEnginesQuestionsYesOrNoWithNoAsTheDefault)
{
    for (const QMessageBox::StandardButton press : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(press == QMessageBox::Yes ? "Yes" : "No");
        bool answer = press != QMessageBox::Yes;
        const auto shown = test::AnswerMessages(
            [&] {
                answer =
                    ctx.devices.view.ask(Question::ZoneDiffers, "Options gives UTC-05:00.", "Set the clock?");
            },
            press);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QStringLiteral("Options gives UTC-05:00. Set the clock?"));
        EXPECT_EQ(shown[0].title, QStringLiteral("Tocksmith"));
        EXPECT_EQ(shown[0].buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
        EXPECT_EQ(shown[0].defaultButton, QMessageBox::No);
        EXPECT_EQ(answer, press == QMessageBox::Yes);
    }
}

TEST_F(MainWindowTest, StartShowsTheSplashOnTopThenTheMainWindow)
{
    writeSettings(kPrimarySettingsName);
    StartProgram(*form);

    QWidget *splash = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(splashwindow::Name) && w->isVisible())
            splash = w;
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Tocksmith"));
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(splash->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(splash->size(), QSize(351, 134));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->statusText(), QStringLiteral("Offline"));
    splash->close();
}

// The windows keep their original names as object names, and so do the
// controls the tests reach; the constants must not drift from them.
TEST_F(MainWindowTest, WindowsAndControlsKeepTheirOriginalObjectNames)
{
    form->load(); // no settings: the new-installation notice shows too
    form->buttonClick(mainwindow::buttons::Help);
    SplashWindow splash;
    const struct {
        const QObject *window;
        const char *constant;
        const char *original;
    } names[] = {
        {form.get(), mainwindow::Name, "Form1"},
        {form.get(), mainwindow::controls::Toolbar, "Toolbar1"},
        {form.get(), mainwindow::controls::StatusBar, "StatusBar1"},
        {form.get(), mainwindow::controls::SystemTime, "Label2"},
        {form.get(), mainwindow::controls::ReceivedTime, "Label4"},
        {form.get(), mainwindow::buttons::Dial, "Dial"},
        {form.get(), mainwindow::buttons::Exit, "Exit"},
        {form->aboutWindow(), aboutdialog::Name, "About"},
        {form->aboutWindow(), aboutdialog::controls::Version, "Label4"},
        {form->aboutWindow(), aboutdialog::controls::Ok, "Command1"},
        {form->aboutWindow(), aboutdialog::controls::Readme, "Command2"},
        {form->warningWindow(), newinstallationnotice::Name, "Form3"},
        {form->warningWindow(), newinstallationnotice::controls::Message, "Label1"},
        {form->warningWindow(), newinstallationnotice::controls::Ok, "Command1"},
        {&splash, splashwindow::Name, "splash"},
        {&splash, splashwindow::controls::Picture, "Image1"},
        {&splash, splashwindow::controls::Timer, "Timer1"},
    };
    for (const auto &n : names) {
        EXPECT_STREQ(n.constant, n.original);
        ASSERT_NE(n.window, nullptr) << n.original;
        const QString name = QLatin1String(n.original);
        EXPECT_TRUE(n.window->objectName() == name || n.window->findChild<QObject *>(name)) << n.original;
    }
}

TEST_F(MainWindowTest, FixedFrameWithoutCloseBox)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tocksmith"));
    EXPECT_EQ(form->minimumSize(), QSize(336, 170));
    EXPECT_EQ(form->maximumSize(), QSize(336, 170));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
}

} // namespace
} // namespace tocksmith
