// Composition root: makes the shared context, the real devices and the
// windows, wires the toolbar's commands to the engine, and runs.
#include "clocktick.h"
#include "commandline.h"
#include "context.h"
#include "historywindow.h"
#include "mainwindow.h"
#include "optionsdialog.h"
#include "setsystemclock.h"
#include "settingsfile.h"
#include "startprogram.h"
#include "syncsession.h"
#include "windowcalls.h"
#include "windowdevices.h"
#include "windowlook.h"

#include <QApplication>
#include <QPointer>
#include <QtGlobal>

int main(int argc, char *argv[])
{
    if (const auto status = tocksmith::AnswerInformationOptions(argc, argv))
        return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tocksmith"));
    QApplication::setApplicationVersion(QStringLiteral(TOCKSMITH_VERSION_TEXT));

    const QString settingsDir = tocksmith::DefaultSettingsDir();
    // Settings an installation left beside a program whose folder cannot be
    // written are the per-user folder's starting point.
    tocksmith::SeedSettingsDir(settingsDir, QCoreApplication::applicationDirPath());

    if (tocksmith::AsksForHistory(argc, argv)) {
        tocksmith::HistoryWindow history(settingsDir);
        history.show();
        return app.exec();
    }

    tocksmith::WindowDevices devices(settingsDir);
    tocksmith::Context ctx(devices.devices());
    ctx.settingsDir = settingsDir;
    ctx.settingsTemplateDirs = tocksmith::DefaultSettingsTemplateDirs();
    tocksmith::InstallClockTick(ctx);

    tocksmith::MainWindow *mainWindowPtr = nullptr;
    tocksmith::MainWindowCommands commands;
    // A call that could not be recorded is no reason to stop the user.
    tocksmith::WindowCalls calls;
    const auto warn = [](const QString &warning) {
        if (!warning.isEmpty())
            qWarning("%s", qPrintable(warning));
    };
    // Open beside the main window, it shows each call as it is recorded.
    QPointer<tocksmith::HistoryWindow> history;
    const auto redrawHistory = [&history] {
        if (history)
            history->reload();
    };
    commands.dial = [&ctx, &calls, warn, redrawHistory] {
        warn(calls.dial(ctx));
        redrawHistory();
    };
    commands.update = [&ctx, &calls, warn, redrawHistory] {
        warn(calls.update(ctx));
        redrawHistory();
    };
    commands.history = [&ctx, &history, &mainWindowPtr] {
        if (!history) {
            history = new tocksmith::HistoryWindow(ctx.settingsDir);
            history->setAttribute(Qt::WA_DeleteOnClose);
            tocksmith::PlaceBeside(history, mainWindowPtr);
        } else {
            history->reload();
        }
        history->show();
        history->raise();
        history->activateWindow();
    };
    commands.hangup = [&ctx] { tocksmith::CancelSyncSession(ctx); };
    commands.options = [&ctx, &mainWindowPtr] {
        tocksmith::OptionsDialog dialog(ctx, mainWindowPtr);
        dialog.exec();
    };

    tocksmith::MainWindow mainWindow(ctx, devices.screen, std::move(commands));
    mainWindowPtr = &mainWindow;
    tocksmith::StartProgram(mainWindow);
    return app.exec();
}
