#include "windowrig.h"

#include "builtinsettings.h"
#include "clocktick.h"
#include "optionsdialog.h"
#include "setsystemclock.h"
#include "syncsession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

#include <ctime>

namespace tocksmith::test {

Driver::Driver()
{
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

void Driver::then(std::function<bool()> when, std::function<void()> act)
{
    m_steps.push_back({std::move(when), std::move(act)});
}

void Driver::poll()
{
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && box->isVisible()) {
        boxes.push_back({box->windowTitle(), box->text(), box->icon()});
        QAbstractButton *answer = box->button(QMessageBox::Ok);
        if (!answer)
            answer = box->button(QMessageBox::Yes);
        answer ? answer->click() : box->reject();
        return;
    }
    if (m_next < m_steps.size() && m_steps[m_next].when()) {
        // Run outside this timer's slot: a timer does not fire again while
        // its own slot runs, and the action may run a command for seconds
        // during which boxes must still be answered.
        QTimer::singleShot(0, m_steps[m_next].act);
        ++m_next;
    }
}

void WindowRig::SetUp()
{
    qputenv("TZ", kLocalZone);
    tzset();
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(MakeDanglingPortLinks(dir.path()));
    simLog = dir.filePath(QStringLiteral("sim.log"));
    ctx.settingsDir = dir.path();
    port.setSettingsDir(dir.path());
    InstallClockTick(ctx);
}

void WindowRig::TearDown()
{
    StopClockTick(ctx);
    form.reset();
    sim.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WindowRig::startSim(QStringList arguments)
{
    if (!arguments.contains(QStringLiteral("--ring")))
        arguments << QStringLiteral("--ring") << QStringLiteral("2.5");
    arguments << QStringLiteral("--log") << simLog;
    ASSERT_TRUE(sim.start(arguments, dir.filePath(QStringLiteral("COM1")))) << sim.errorText().toStdString();
}

void WindowRig::writeSettings(const std::function<void(ModemSettings &, TimeSettings &)> &edit)
{
    const QByteArray written = WriteSettingsFile(dir.filePath(QStringLiteral("TOCKSET.TKD")),
                                                 [&edit](ModemSettings &modem, TimeSettings &time) {
                                                     time.zoneOffset = kZoneSetting;
                                                     time.daylightSaving = kDaylightSetting;
                                                     if (edit)
                                                         edit(modem, time);
                                                 });
    ASSERT_FALSE(written.isEmpty());
}

void WindowRig::loadWindow()
{
    MainWindowCommands commands;
    commands.dial = [this] { RunSyncSession(ctx); };
    commands.update = [this] { SetSystemClock(ctx); };
    commands.hangup = [this] { CancelSyncSession(ctx); };
    commands.options = [this] {
        OptionsDialog dialog(ctx, form.get());
        dialog.exec();
    };
    form = std::make_unique<StatusRecordingMainWindow>(ctx, screen, std::move(commands));
    form->setProgramDir(dir.path());
    form->load();
    ASSERT_EQ(form->warningWindow(), nullptr) << "the settings file was not read";
    form->statuses.clear();
}

void WindowRig::click(const char *key)
{
    for (int i = 1; i <= 6; ++i) {
        QToolButton *button = form->toolbarButton(i);
        if (button->text() == QLatin1String(key)) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no toolbar button " << key;
}

ToolbarRow WindowRig::enabledButtons() const
{
    ToolbarRow row{};
    for (int i = 0; i < 6; ++i)
        row[i] = form->toolbarButton(i + 1)->isEnabled();
    return row;
}

bool WindowRig::waitUntil(const std::function<bool()> &cond, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace tocksmith::test
