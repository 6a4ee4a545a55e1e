#include "mainwindow.h"

#include "preferences.h"

#include "aboutdialog.h"
#include "centrewindow.h"
#include "messagebox.h"
#include "newinstallationnotice.h"
#include "resources.h"
#include "sessionstate.h"
#include "settingsfile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

namespace tocksmith {

namespace {

const QColor kLightGrey(192, 192, 192);

QLabel *TimeLabel(QWidget *parent, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAutoFillBackground(true);
    label->setIndent(2);
    return label;
}

} // namespace

const std::array<ToolbarButtonText, 6> &ToolbarButtons()
{
    static const std::array<ToolbarButtonText, 6> buttons = {{
        {QLatin1String(mainwindow::buttons::Dial), QStringLiteral("Dial Time Service"),
         QStringLiteral("Dial The Time Service"), QStringLiteral("dial")},
        {QLatin1String(mainwindow::buttons::Update), QStringLiteral("Update System Time"),
         QStringLiteral("Update System Date/Time"), QStringLiteral("update")},
        {QLatin1String(mainwindow::buttons::Hangup), QStringLiteral("Hang up "),
         QStringLiteral("Disconnect From Phone Line"), QStringLiteral("hangup")},
        {QLatin1String(mainwindow::buttons::Options), QStringLiteral("Set Time And Modem Options"),
         QStringLiteral("Setup time and modem options"), QStringLiteral("options")},
        {QLatin1String(mainwindow::buttons::Help), QStringLiteral("Help Information"),
         QStringLiteral("About Tocksmith"), QStringLiteral("help")},
        {QLatin1String(mainwindow::buttons::Exit), QStringLiteral("Exit Application"),
         QStringLiteral("Exit Application"), QStringLiteral("exit")},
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
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightGrey);
    // Disabled captions must stay readable on the grey.
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(112, 112, 112));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(112, 112, 112));
    setPalette(pal);
    setAutoFillBackground(true);

    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QLatin1String(mainwindow::controls::Toolbar));
    m_toolbar->setGeometry(TwipsRect(0, 0, 5040, 840));
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 6; ++i) {
        const ToolbarButtonText &text = ToolbarButtons()[i];
        auto *button = new QToolButton(m_toolbar);
        button->setObjectName(text.caption);
        button->setText(text.caption);
        button->setToolTip(text.toolTip);
        button->setWhatsThis(text.description);
        button->setAccessibleDescription(text.description);
        button->setIcon(SvgIcon(text.picture));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        const QString key = text.caption;
        connect(button, &QToolButton::clicked, this, [this, key] { buttonClick(key); });
        row->addWidget(button);
        m_buttons[i] = button;
    }

    auto *label1 = new QLabel(QStringLiteral("System Date:"), this);
    label1->setGeometry(TwipsRect(495, 1335, 1095, 255));
    m_systemTime = TimeLabel(this, TwipsRect(1680, 1320, 2025, 255));
    m_systemTime->setObjectName(QLatin1String(mainwindow::controls::SystemTime));
    auto *label3 = new QLabel(QStringLiteral("New Date:"), this);
    label3->setGeometry(TwipsRect(645, 1755, 855, 255));
    m_receivedTime = TimeLabel(this, TwipsRect(1680, 1755, 2025, 255));
    m_receivedTime->setObjectName(QLatin1String(mainwindow::controls::ReceivedTime));
    m_callSummary = new QLabel(this);
    m_callSummary->setObjectName(QLatin1String(mainwindow::controls::CallSummary));
    m_callSummary->setGeometry(TwipsRect(645, 2025, 4200, 255));
    // In the free space right of New Date, so that the classic controls keep
    // their places and the summary line its whole width.
    m_history = new QLabel(QStringLiteral("<a href=\"history\">History…</a>"), this);
    m_history->setObjectName(QLatin1String(mainwindow::controls::History));
    m_history->setGeometry(TwipsRect(3840, 1755, 1080, 255));
    m_history->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_history->setToolTip(QStringLiteral("The offsets of past calls and the clock's drift"));
    connect(m_history, &QLabel::linkActivated, this, [this] {
        if (m_commands.history)
            m_commands.history();
    });

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QLatin1String(mainwindow::controls::StatusBar));
    m_statusBar->setGeometry(TwipsRect(0, 2295, 5040, 255));
    m_statusBar->setSizeGripEnabled(false);
    m_statusPanel = new QLabel(m_statusBar);
    m_statusPanel->setMinimumWidth(Px(3000));
    m_statusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The bar is only 17 pixels high; the bar's own item margins and a full-
    // size font would clip the text at the bottom.
    m_statusBar->setContentsMargins(0, 0, 0, 0);
    m_statusPanel->setContentsMargins(2, 0, 2, 0);
    QFont panelFont = m_statusPanel->font();
    panelFont.setPixelSize(11);
    m_statusPanel->setFont(panelFont);
    m_statusBar->addWidget(m_statusPanel, 1);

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
    const auto run = [](const std::function<void()> &command) {
        if (command)
            command();
    };
    if (key == QLatin1String(mainwindow::buttons::Dial))
        run(m_commands.dial);
    else if (key == QLatin1String(mainwindow::buttons::Update))
        run(m_commands.update);
    else if (key == QLatin1String(mainwindow::buttons::Hangup))
        run(m_commands.hangup);
    else if (key == QLatin1String(mainwindow::buttons::Options))
        run(m_commands.options);
    else if (key == QLatin1String(mainwindow::buttons::Help))
        help();
    else if (key == QLatin1String(mainwindow::buttons::Exit))
        exit();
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
