// Draws the windows offscreen for the documentation's pictures, in the states its
// text describes (not a test; run by hand):
//   build/bin/window-screenshots docs/screenshots
// The main window is shown as a new installation on a computer set to UTC
// sees it (the built-in zone is UTC-05:00, which the line under the toolbar
// points out), during a call's hang-up and with the received time ready;
// then the three pages of Options, About, the new-installation warning and
// the splash window. The history window has a tool of its own
// (history-screenshot).
#include "aboutdialog.h"
#include "builtinsettings.h"
#include "contextrig.h"
#include "mainwindow.h"
#include "newinstallationnotice.h"
#include "optionsdialog.h"
#include "sessionstate.h"
#include "settingsfile.h"
#include "splashwindow.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace tocksmith;
using namespace std::chrono_literals;

bool Save(QWidget *window, const QString &dir, const char *name)
{
    window->show();
    QApplication::processEvents();
    const QString path = QDir(dir).filePath(QString::fromLatin1(name));
    if (window->grab().save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir;
    test::InertDevices inert;
    ViewRelay screen;
    Context ctx{Devices{inert.port, inert.time, inert.time, inert.clockSetter, screen}};
    ctx.settingsDir = dir.path();
    if (test::WriteSettingsFile(QDir(dir.path()).filePath(kPrimarySettingsName)).isEmpty())
        return 1;

    MainWindow form(ctx, screen, {});
    form.setProgramDir(dir.path());
    form.load();
    bool ok = Save(&form, out, "main.png");

    // The call has its time and is hanging up: both times tick, and Update
    // may set the clock for ten minutes from the marker.
    ctx.session.state = StateHangingUp;
    ctx.session.received.markerArrival = inert.time.monotonic() - 2s;
    UpdateToolbar(screen, ctx.session);
    ShowStatus(screen, StatusDisconnecting);
    screen.setSystemTimeText(QStringLiteral("15 Dec 2026 14:04:46"));
    screen.setReceivedTimeText(QStringLiteral("15 Dec 2026 09:04:46"));
    screen.setCallSummaryText(QStringLiteral("Clock is 0.213 s slow; line calibrated"));
    form.refreshProgress();
    ok = Save(&form, out, "main-session.png") && ok;

    ctx.session.state = StateReceived;
    inert.time.advance(12s);
    UpdateToolbar(screen, ctx.session);
    ShowStatus(screen, StatusOffline);
    screen.setSystemTimeText(QStringLiteral("15 Dec 2026 14:04:58"));
    screen.setReceivedTimeText(QStringLiteral("15 Dec 2026 09:04:58"));
    form.refreshProgress();
    ok = Save(&form, out, "main-received.png") && ok;

    OptionsDialog options(ctx);
    auto *tabs = options.findChild<QTabWidget *>(optionsdialog::controls::Tabs);
    const char *const pages[] = {"options-time.png", "options-modem.png", "options-autoconfigure.png"};
    for (int page = 0; page < 3; ++page) {
        tabs->setCurrentIndex(page);
        ok = Save(&options, out, pages[page]) && ok;
    }
    options.close();

    AboutDialog about(dir.path());
    about.load();
    ok = Save(&about, out, "about.png") && ok;
    NewInstallationNotice notice;
    ok = Save(&notice, out, "warning.png") && ok;
    SplashWindow splash;
    ok = Save(&splash, out, "splash.png") && ok;
    splash.close();
    form.close();
    return ok ? 0 : 1;
}
