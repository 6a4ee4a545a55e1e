#include "ntpdprocess.h"
#include "testpaths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <unistd.h>

namespace tocksmith::test {

namespace {

constexpr int kStopTimeoutMs = 3000;
constexpr int kStartPollMs = 50;
constexpr key_t kNtpShmKeyBase = 0x4E545030;
// A peer statistics line: day, second, peer, status, offset, delay, dispersion, jitter.
constexpr int kPeerField = 2;
constexpr int kOffsetField = 4;
constexpr int kChildCannotIsolate = 127;

bool SegmentAttached(int unit)
{
    const int id = ::shmget(kNtpShmKeyBase + unit, 0, 0);
    shmid_ds info{};
    return id >= 0 && ::shmctl(id, IPC_STAT, &info) == 0 && info.shm_nattch > 0;
}

} // namespace

NtpdProcess::NtpdProcess(int shmUnit)
    : m_unit(shmUnit)
{
}

NtpdProcess::~NtpdProcess()
{
    stop();
}

QString NtpdProcess::executable()
{
    return NtpdPath();
}

bool NtpdProcess::writeConfig()
{
    QFile config(m_dir.filePath(QStringLiteral("ntp.conf")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write %1: %2").arg(config.fileName(), config.errorString());
        return false;
    }
    const QString text = QStringLiteral("refclock shm unit %1 refid ACTS minpoll %2 maxpoll %2\n"
                                        "disable ntp\n"
                                        "disable kernel\n"
                                        "enable stats\n"
                                        "statsdir %3/\n"
                                        "statistics peerstats\n"
                                        "filegen peerstats file peerstats type none enable\n")
                             .arg(m_unit)
                             .arg(kPoll)
                             .arg(m_dir.path());
    config.write(text.toLocal8Bit());
    return config.flush();
}

bool NtpdProcess::start(int timeoutMs)
{
    stop();
    m_error.clear();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    if (!QFile::exists(executable())) {
        m_error = QStringLiteral("no ntpd at %1: run tools/deps.sh test").arg(executable());
        return false;
    }
    if (!writeConfig())
        return false;
    m_process.setProgram(executable());
    m_process.setArguments({QStringLiteral("-n"), QStringLiteral("-c"),
                            m_dir.filePath(QStringLiteral("ntp.conf")), QStringLiteral("-l"),
                            m_dir.filePath(QStringLiteral("ntpd.log"))});
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setChildProcessModifier([] {
        // Should the test itself crash or be killed, ntpd goes with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::unshare(CLONE_NEWNET) != 0)
            ::_exit(kChildCannotIsolate);
    });
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(executable(), m_process.errorString());
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!SegmentAttached(m_unit)) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired()) {
            m_error = m_process.state() == QProcess::Running
                ? QStringLiteral("ntpd made no segment for unit %1").arg(m_unit)
                : QStringLiteral("ntpd ended (status %1)%2")
                      .arg(m_process.exitCode())
                      .arg(m_process.exitCode() == kChildCannotIsolate
                               ? QStringLiteral(": no network namespace of its own (root needed)")
                               : QString());
            stop();
            return false;
        }
        QThread::msleep(kStartPollMs);
    }
    return true;
}

void NtpdProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
}

QString NtpdProcess::errorText() const
{
    QFile log(m_dir.filePath(QStringLiteral("ntpd.log")));
    const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    return logged.isEmpty() ? m_error : m_error + u'\n' + logged;
}

QList<double> NtpdProcess::offsets() const
{
    QList<double> offsets;
    QFile stats(m_dir.filePath(QStringLiteral("peerstats")));
    if (!stats.open(QIODevice::ReadOnly))
        return offsets;
    // NTPsec names a reference clock SHM(unit); classic ntpd, 127.127.28.unit.
    const QByteArray peer = "SHM(" + QByteArray::number(m_unit) + ")";
    const QByteArray address = "127.127.28." + QByteArray::number(m_unit);
    while (!stats.atEnd()) {
        const QList<QByteArray> fields = stats.readLine().simplified().split(' ');
        if (fields.size() > kOffsetField
            && (fields.at(kPeerField) == peer || fields.at(kPeerField) == address))
            offsets << fields.at(kOffsetField).toDouble();
    }
    return offsets;
}

} // namespace tocksmith::test
