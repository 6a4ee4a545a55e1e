// The main window: toolbar, the two time labels and the status panel. It
// shows what the engine tells it through SessionView and hands each toolbar
// click to a command given from outside, so that it holds no session logic.
#pragma once

#include "context.h"
#include "sessionview.h"

#include <QKeySequence>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QLabel;
class QStatusBar;
class QToolButton;

namespace tocksmith {

// The window's and its controls' object names. A toolbar button's object
// name is its key, which is also its caption.
namespace mainwindow {
inline constexpr char Name[] = "Form1";
namespace controls {
inline constexpr char Toolbar[] = "Toolbar1";
inline constexpr char StatusBar[] = "StatusBar1";
inline constexpr char SystemTime[] = "Label2";
inline constexpr char ReceivedTime[] = "Label4";
// Beyond the classic window: the line under New Date after a call, the
// link to the history window beside New Date, the line under the toolbar
// while the settings' zone is not this computer's, and the call's progress
// beside the status panel.
inline constexpr char CallSummary[] = "LabelCallSummary";
inline constexpr char History[] = "LabelHistory";
inline constexpr char ZoneNotice[] = "LabelZoneNotice";
inline constexpr char Progress[] = "LabelProgress";
} // namespace controls
namespace buttons {
inline constexpr char Dial[] = "Dial";
inline constexpr char Update[] = "Update";
inline constexpr char Hangup[] = "Hangup";
inline constexpr char Options[] = "Options";
inline constexpr char Help[] = "Help";
inline constexpr char Exit[] = "Exit";
} // namespace buttons
} // namespace mainwindow

class AboutDialog;
class NewInstallationNotice;

// The commands behind Dial, Update, Hangup and Options. An empty one does
// nothing. Help and Exit belong to the window itself.
struct MainWindowCommands {
    std::function<void()> dial;    // WindowCalls::dial: one call, recorded
    std::function<void()> update;  // WindowCalls::update: sets the clock, recorded
    std::function<void()> hangup;  // CancelSyncSession
    std::function<void()> options; // the options dialog, modal
    std::function<void()> history; // the history window, beside this one
};

// One toolbar button as the user sees it, and its keys: Alt and the
// caption's letter at `mnemonic` (-1: none), and a standard key of the
// platform beside it (F1 for Help, the desktop's Quit for Exit).
struct ToolbarButtonText {
    QString caption; // also the button's key
    QString description;
    QString toolTip;
    QString picture;
    int mnemonic = -1;
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;
};
const std::array<ToolbarButtonText, 6> &ToolbarButtons();

class MainWindow : public QWidget, public SessionView {
    Q_OBJECT
public:
    // Is what the screen shows (the context's view) for its lifetime.
    MainWindow(Context &ctx, ViewRelay &screen, MainWindowCommands commands, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The load: centre and show, lay out the toolbar, "Offline", read the
    // settings, and warn about a new installation.
    void load();

    // Runs the command of the button with this key; other keys do nothing.
    void buttonClick(const QString &key);

    // The line under the toolbar, from the settings' zone and this
    // computer's at this moment; the window refreshes it each second and
    // after every command.
    void refreshZoneNotice();
    QString zoneNoticeText() const;
    // Beside the status panel: how far the call is, how long its time keeps.
    void refreshProgress();
    QString progressText() const;

    // 1 Dial ... 6 Exit.
    QToolButton *toolbarButton(int position) const;
    QString statusText() const;
    QString systemTimeText() const;
    QString receivedTimeText() const;
    AboutDialog *aboutWindow() const;
    NewInstallationNotice *warningWindow() const;

    // Folder whose Readme.txt the About window opens; the program's by default.
    void setProgramDir(const QString &dir) { m_programDir = dir; }

    // SessionView
    void setStatusText(const QString &text) override;
    void setToolbarEnabled(const ToolbarRow &row) override;
    void showMessage(const QString &text) override;
    void showMessageWithReason(const QString &text, const QString &reason) override;
    void setSystemTimeText(const QString &text) override;
    void setReceivedTimeText(const QString &text) override;
    void setCallSummaryText(const QString &text) override;
    QString callSummaryText() const;
    void beep() override;
    bool ask(Question question, const QString &fact, const QString &text) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void layoutToolbar();
    // mainwindowcontrols.cpp
    void buildControls();
    void buildKeys();
    void help();
    void exit();
    void runCommand(const std::function<void()> &command);

    Context &m_ctx;
    ViewRelay &m_screen;
    std::optional<ViewRelay::Attachment> m_shown;
    MainWindowCommands m_commands;
    QString m_programDir;

    QWidget *m_toolbar = nullptr; // Toolbar1
    std::array<QToolButton *, 6> m_buttons = {};
    QStatusBar *m_statusBar = nullptr; // StatusBar1
    QLabel *m_statusPanel = nullptr;
    QLabel *m_systemTime = nullptr;   // Label2
    QLabel *m_receivedTime = nullptr; // Label4
    QLabel *m_callSummary = nullptr;  // under New Date
    QLabel *m_history = nullptr;      // the link beside New Date
    QLabel *m_zoneNotice = nullptr;   // under the toolbar
    QLabel *m_progress = nullptr;     // beside the status panel
    QTimer m_everySecond;
    // Commands under way (a call, a change of the clock), and a close asked
    // for meanwhile, which waits for them.
    int m_commandsRunning = 0;
    bool m_closeWhenDone = false;
    QPointer<AboutDialog> m_about;
    QPointer<NewInstallationNotice> m_notice;
};

} // namespace tocksmith
