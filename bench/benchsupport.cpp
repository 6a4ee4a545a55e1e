#include "benchsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <time.h>

namespace tocksmith::bench {

namespace {

std::int64_t Now(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

std::int64_t SteadyNs()
{
    return Now(CLOCK_MONOTONIC);
}

std::int64_t RealtimeNs()
{
    return Now(CLOCK_REALTIME);
}

std::int64_t ProcessCpuNs()
{
    return Now(CLOCK_PROCESS_CPUTIME_ID);
}

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Median(std::vector<double> values)
{
    return Percentile(std::move(values), 50);
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p / 100 * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

Simulator::~Simulator()
{
    stop();
}

bool Simulator::start(const QStringList &arguments, const QString &linkPath)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/tocksmith-modem-sim");
    m_process.setProgram(program);
    m_process.setArguments(arguments + QStringList{QStringLiteral("--link"), linkPath});
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start %1").arg(program);
        return false;
    }
    const QDeadlineTimer deadline(5000);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("the simulator gave no device path: ")
                      + QString::fromLocal8Bit(m_process.readAllStandardError());
            stop();
            return false;
        }
    }
    m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return true;
}

void Simulator::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

void MakeDanglingPortLinks(const QString &dir)
{
    for (int n = 2; n <= 9; ++n)
        QFile::link(QDir(dir).filePath(QStringLiteral("absent")), QDir(dir).filePath(QStringLiteral("COM%1").arg(n)));
}

const char *PumpName(PumpKind kind)
{
    return kind == PumpKind::Sleeping ? "sleeping waits" : "polling reference";
}

} // namespace tocksmith::bench
