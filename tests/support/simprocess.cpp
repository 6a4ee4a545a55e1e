#include "simprocess.h"
#include "testpaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace tocksmith::test {

SimProcess::~SimProcess()
{
    stop();
}

QString SimProcess::executable()
{
    return BinDir() + QStringLiteral("/tocksmith-modem-sim");
}

bool SimProcess::start(const QStringList &arguments, const QString &linkPath, int timeoutMs)
{
    stop();
    m_devicePath.clear();
    m_error.clear();
    m_stderr.clear();
    m_linkPath = linkPath;
    m_logPath.clear();
    const qsizetype logAt = arguments.indexOf(QStringLiteral("--log"));
    if (logAt >= 0 && logAt + 1 < arguments.size())
        m_logPath = arguments.at(logAt + 1);

    QStringList all = arguments;
    if (!linkPath.isEmpty())
        all << QStringLiteral("--link") << linkPath;
    m_process.setProgram(executable());
    m_process.setArguments(all);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(executable(), m_process.errorString());
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired()
            || !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (m_process.canReadLine())
                break;
            m_error = QStringLiteral("the simulator gave no device path");
            stop();
            return false;
        }
    }
    m_devicePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return !m_devicePath.isEmpty();
}

void SimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool SimProcess::running() const
{
    return m_process.state() == QProcess::Running;
}

QString SimProcess::errorText()
{
    m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
    if (m_error.isEmpty() || m_stderr.isEmpty())
        return m_error + m_stderr;
    return m_error + QLatin1Char('\n') + m_stderr;
}

QString SimProcess::logText() const
{
    QFile file(m_logPath);
    if (m_logPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool MakeDanglingPortLinks(const QString &dir)
{
    const QDir folder(dir);
    bool all = true;
    for (int n = 2; n <= 9; ++n)
        all = QFile::link(folder.filePath(QStringLiteral("absent")),
                          folder.filePath(QStringLiteral("COM%1").arg(n)))
            && all;
    return all;
}

MarkerArrivals MarkerArrivalsIn(const QString &log)
{
    static const QRegularExpression arrived(
        QStringLiteral(R"(marker . for \S+ \S+ arrived ([+-]\d+\.\d+) ms)"));
    MarkerArrivals arrivals;
    for (auto it = arrived.globalMatch(log); it.hasNext();) {
        const double ms = it.next().captured(1).toDouble();
        arrivals.earliestMs = arrivals.count == 0 ? ms : std::min(arrivals.earliestMs, ms);
        arrivals.latestMs = arrivals.count == 0 ? ms : std::max(arrivals.latestMs, ms);
        ++arrivals.count;
    }
    return arrivals;
}

bool MarkerArrivals::agree(double measured, double truth, double tolerance) const
{
    const double error = measured - truth;
    return error >= -latestMs / 1000 - tolerance && error <= -earliestMs / 1000 + tolerance;
}

double SimOffsetTo(std::chrono::sys_time<std::chrono::milliseconds> serviceTime)
{
    using std::chrono::duration;
    return duration<double>(serviceTime.time_since_epoch()).count()
        - duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace tocksmith::test
