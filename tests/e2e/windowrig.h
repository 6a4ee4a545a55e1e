// The window program as main() composes it (main window, engine, the real
// serial port, clock and event pump, the options dialog), with a clock setter
// that only records, in a temporary settings folder whose COM1 is the modem
// simulator's pseudo-terminal and whose other ports are dangling links, so
// nothing real is ever opened or dialled.
//
// Modal message boxes and the test's clicks inside a running command are
// done by a Driver: a short timer that fires inside whatever event loop is
// running (a wait's, a message box's, the options dialog's).
#pragma once

#include "context.h"
#include "fakeclocksetter.h"
#include "mainwindow.h"
#include "qteventpump.h"
#include "simprocess.h"
#include "systemserialport.h"

#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tocksmith::test {

// Local time of the test process: a fixed UTC-4 (POSIX counts west as
// positive), which the settings match with zone -5 and daylight saving.
inline constexpr char kLocalZone[] = "TKS+4";
inline constexpr qint16 kZoneSetting = -5;
inline constexpr qint16 kDaylightSetting = 1;

// The real main window; only the status texts are also kept in order.
class StatusRecordingMainWindow final : public MainWindow {
public:
    using MainWindow::MainWindow;
    void setStatusText(const QString &text) override
    {
        statuses << text;
        MainWindow::setStatusText(text);
    }
    QStringList statuses;
};

struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

class Driver {
public:
    Driver();
    // A step acts once its condition holds, in order, from inside any event
    // loop; a step's action may itself run a long command.
    void then(std::function<bool()> when, std::function<void()> act);
    bool allStepsDone() const { return m_next == m_steps.size(); }
    std::vector<ShownBox> boxes;

private:
    void poll();
    struct Step {
        std::function<bool()> when;
        std::function<void()> act;
    };
    QTimer m_timer;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
};

class WindowRig : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The simulator on COM1, logging; "--ring 2.5" unless the arguments
    // give a ring.
    void startSim(QStringList arguments);
    // Settings file written before the window loads; the defaults with the
    // test's zone unless changed by edit.
    void writeSettings(const std::function<void(ModemSettings &, TimeSettings &)> &edit = {});
    // Shows the main window as the program's start does.
    void loadWindow();

    void click(const char *key);
    ToolbarRow enabledButtons() const;
    // Lets the event loop run until cond holds or timeoutMs pass.
    bool waitUntil(const std::function<bool()> &cond, int timeoutMs);

    QTemporaryDir dir;
    SimProcess sim;
    QString simLog;
    QtClock clock;
    QtEventPump pump{clock};
    SystemSerialPort port;
    FakeClockSetter setter;
    ViewRelay screen;
    Context ctx{Devices{port, pump, clock, setter, screen}};
    Driver driver;
    std::unique_ptr<StatusRecordingMainWindow> form;
};

} // namespace tocksmith::test
