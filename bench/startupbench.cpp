// Start-up of the real window program: a copy of the tocksmith executable in
// an empty folder, so that the folder becomes its settings folder. The main
// window's load shows and paints the window and then, finding no settings,
// writes the built-in values to a settings file; the figure is the time from
// starting the process to that file being written (a little after the window
// is shown, never before). The splash closes 3 s later on its own and is not
// waited for. Peak memory is the program's VmHWM once it has settled.
#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tocksmith::bench {

namespace {

// Waits until a settings file appears (linked in from an unnamed temporary
// file, created, or renamed) in
// the watched folder. False on time-out.
bool WaitForFile(int inotifyFd, int timeoutMs)
{
    const std::int64_t end = SteadyNs() + std::int64_t(timeoutMs) * 1'000'000;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const int left = int((end - SteadyNs()) / 1'000'000);
        if (left <= 0)
            return false;
        pollfd p{inotifyFd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            continue;
        const ssize_t n = read(inotifyFd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && QByteArray(event->name).startsWith("TOCKSET.TK"))
                return true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

double VmHwmKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

} // namespace

StartupFigures MeasureStartup(int runs)
{
    StartupFigures figures;
    figures.runs = runs;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    figures.platform = !platform.isEmpty() ? platform
        : !qEnvironmentVariableIsEmpty("DISPLAY")
        ? QStringLiteral("xcb (DISPLAY=%1)").arg(qEnvironmentVariable("DISPLAY"))
        : !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QStringLiteral("wayland")
                                                          : QStringLiteral("offscreen");
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/tocksmith");

    // One run to warm the file cache, not counted.
    for (int run = -1; run < runs; ++run) {
        QTemporaryDir dir;
        const QString program = QDir(dir.path()).filePath(QStringLiteral("tocksmith"));
        if (!QFile::copy(built, program)) {
            figures.error = QStringLiteral("cannot copy %1").arg(built);
            return figures;
        }
        const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch(fd, QFile::encodeName(dir.path()).constData(),
                          IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);

        QProcess process;
        process.setProgram(program);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);

        const std::int64_t started = SteadyNs();
        process.start();
        const bool shown = WaitForFile(fd, 10000);
        const std::int64_t seen = SteadyNs();
        close(fd);
        if (shown) {
            QThread::msleep(500);
            if (run >= 0) {
                figures.startMs.push_back(double(seen - started) / 1e6);
                figures.peakKiB.push_back(VmHwmKiB(process.processId()));
            }
        } else if (run >= 0) {
            ++figures.failures;
            figures.error = process.state() == QProcess::NotRunning
                ? QStringLiteral("the window program ended: %1").arg(process.errorString())
                : QStringLiteral("no settings file was written within 10 s");
        }
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    return figures;
}

} // namespace tocksmith::bench
