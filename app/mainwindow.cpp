#include "mainwindow.h"

#include "preferences.h"

#include "aboutdialog.h"
#include "callprogress.h"
#include "centrewindow.h"
#include "clocktick.h"
#include "messagebox.h"
#include "newinstallationnotice.h"
#include "resources.h"
#include "sessionstate.h"
#include "setsystemclock.h"
#include "settingsfile.h"
#include "toolbarbutton.h"
#include "windowlook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

namespace tocksmith {

const std::array<ToolbarButtonText, 6> &ToolbarButtons()
{
    static const std::array<ToolbarButtonText, 6> buttons = {{
        {QLatin1String(mainwindow::buttons::Dial), QStringLiteral("Dial Time Service"),
         QStringLiteral("Dial The Time Service"), QStringLiteral("dial"), 0},
        {QLatin1String(mainwindow::buttons::Update), QStringLiteral("Update System Time"),
         QStringLiteral("Update System Date/Time"), QStringLiteral("update"), 0},
        {QLatin1String(mainwindow::buttons::Hangup), QStringLiteral("Hang up "),
         QStringLiteral("Disconnect From Phone Line"), QStringLiteral("hangup"), 0},
        {QLatin1String(mainwindow::buttons::Options), QStringLiteral("Set Time And Modem Options"),
         QStringLiteral("Setup time and modem options"), QStringLiteral("options"), 0},
        {QLatin1String(mainwindow::buttons::Help), QStringLiteral("Help Information"),
         QStringLiteral("About Tocksmith"), QStringLiteral("help"), -1, QKeySequence::HelpContents},
        {QLatin1String(mainwindow::buttons::Exit), QStringLiteral("Exit Application"),
         QStringLiteral("Exit Application"), QStringLiteral("exit"), 1, QKeySequence::Quit},
    }};
    return buttons;
}

MainWindow::MainWindow(Context &ctx, ViewRelay &screen, MainWindowCommands commands, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_ctx(ctx),
      m_screen(screen),
      m_commands(std::move(commands)),
      m_programDir(QCoreApplication::applicationDirPath())
{
    setObjectName(QLatin1String(mainwindow::Name));
    setWindowTitle(QStringLiteral("Tocksmith"));
    setWindowIcon(MainWindowIcon());
    setFixedSize(Px(5040), Px(2550));
    setFont(ProgramFont(8.25));
    // The classic grey stays, with the text colours that read on it on a
    // dark desktop too.
    setPalette(FixedBackgroundPalette(kClassicGrey, QApplication::palette()));
    setAutoFillBackground(true);

    buildControls();
    buildKeys();
    m_everySecond.setInterval(1000);
    connect(&m_everySecond, &QTimer::timeout, this, [this] {
        refreshProgress();
        refreshZoneNotice();
    });
    m_everySecond.start();

    // Only once built: nothing may reach a half-made window.
    m_shown.emplace(m_screen, *this);
}

MainWindow::~MainWindow()
{
    m_shown.reset();
    delete m_about;
    delete m_notice;
}

void MainWindow::load()
{
    CentreWindow(this);
    show();
    repaint();
    layoutToolbar();
    ShowStatus(m_ctx.devices.view, StatusOffline);
    const bool newInstallation = LoadSettingsAtStartup(m_ctx);
    ApplyPreferences(m_ctx, LoadPreferences(m_ctx.settingsDir));
    refreshZoneNotice();
    refreshProgress();
    if (newInstallation) {
        m_notice = new NewInstallationNotice;
        m_notice->load();
    }
}

void MainWindow::layoutToolbar()
{
    // Six buttons share the bar's width equally.
    const int share = m_toolbar->width() / 6;
    for (QToolButton *button : m_buttons)
        button->setFixedWidth(share);
}

void MainWindow::buttonClick(const QString &key)
{
    if (key == QLatin1String(mainwindow::buttons::Dial))
        runCommand(m_commands.dial);
    else if (key == QLatin1String(mainwindow::buttons::Update))
        runCommand(m_commands.update);
    else if (key == QLatin1String(mainwindow::buttons::Hangup))
        runCommand(m_commands.hangup);
    else if (key == QLatin1String(mainwindow::buttons::Options)) {
        runCommand(m_commands.options);
        // New Date and the notice follow a zone changed there at once.
        FollowSettingsZone(m_ctx);
    } else if (key == QLatin1String(mainwindow::buttons::Help))
        help();
    else if (key == QLatin1String(mainwindow::buttons::Exit))
        exit();
}

void MainWindow::runCommand(const std::function<void()> &command)
{
    if (command) {
        ++m_commandsRunning;
        command();
        --m_commandsRunning;
    }
    refreshZoneNotice();
    refreshProgress();
    // A close asked for during the command waited for its end.
    if (m_closeWhenDone && m_commandsRunning == 0) {
        m_closeWhenDone = false;
        close();
    }
}

void MainWindow::refreshZoneNotice()
{
    m_zoneNotice->setText(
        ZoneNoticeText(m_ctx.timeSettings, m_ctx.devices.clock.systemUtc(), SystemUtcOffsetAt));
}

QString MainWindow::zoneNoticeText() const
{
    return m_zoneNotice->text();
}

void MainWindow::refreshProgress()
{
    m_progress->setText(CallProgressText(m_ctx.session, m_ctx.devices.clock.monotonic()));
    m_progress->setVisible(!m_progress->text().isEmpty());
}

QString MainWindow::progressText() const
{
    return m_progress->text();
}

void MainWindow::help()
{
    if (m_about) {
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    m_about = new AboutDialog(m_programDir);
    m_about->load();
}

void MainWindow::exit()
{
    m_ctx.clockTickTimer.stop();
    if (m_about)
        m_about->close();
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A call, or a change of the clock, ends before the window goes: a call
    // is hung up as Hangup does, and the window closes once the line is down
    // and the call recorded.
    if (m_commandsRunning > 0) {
        event->ignore();
        m_closeWhenDone = true;
        if (m_ctx.session.state == StateRunning && m_commands.hangup)
            m_commands.hangup();
        return;
    }
    m_ctx.clockTickTimer.stop();
    if (m_notice)
        m_notice->close();
    event->accept();
}

QToolButton *MainWindow::toolbarButton(int position) const
{
    return position >= 1 && position <= 6 ? m_buttons[position - 1] : nullptr;
}

AboutDialog *MainWindow::aboutWindow() const
{
    return m_about;
}

NewInstallationNotice *MainWindow::warningWindow() const
{
    return m_notice;
}

QString MainWindow::statusText() const
{
    return m_statusPanel->text();
}

QString MainWindow::systemTimeText() const
{
    return m_systemTime->text();
}

QString MainWindow::receivedTimeText() const
{
    return m_receivedTime->text();
}

void MainWindow::setStatusText(const QString &text)
{
    m_statusPanel->setText(text);
}

void MainWindow::setToolbarEnabled(const ToolbarRow &row)
{
    for (int i = 0; i < 6; ++i)
        m_buttons[i]->setEnabled(row[i]);
}

void MainWindow::showMessage(const QString &text)
{
    ShowProgramMessage(this, text);
}

void MainWindow::showMessageWithReason(const QString &text, const QString &reason)
{
    ShowProgramMessage(this, text, reason);
}

void MainWindow::setSystemTimeText(const QString &text)
{
    m_systemTime->setText(text);
}

void MainWindow::setReceivedTimeText(const QString &text)
{
    m_receivedTime->setText(text);
}

void MainWindow::setCallSummaryText(const QString &text)
{
    m_callSummary->setText(text);
}

QString MainWindow::callSummaryText() const
{
    return m_callSummary->text();
}

void MainWindow::beep()
{
    QApplication::beep();
}

bool MainWindow::ask(Question, const QString &fact, const QString &text)
{
    return AskProgramQuestion(this, fact + QLatin1Char(' ') + text);
}

} // namespace tocksmith
