#include "chronydprocess.h"
#include "testpaths.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace tocksmith::test {

namespace {

constexpr int kStopTimeoutMs = 3000;
constexpr int kChronycTimeoutMs = 5000;
// LastRx on the CSV line of a source that has no sample yet.
const QString kNoSample = QStringLiteral("4294967295");

QString FindSystemProgram(const QString &name)
{
    // The daemon lives in sbin, which a user's PATH may lack.
    QString found =
        QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? name : found;
}

} // namespace

ChronydProcess::ChronydProcess(Config config)
    : m_config(std::move(config))
{
    // chronyd will not make its command socket in a folder others may enter.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ChronydProcess::~ChronydProcess()
{
    stop();
}

QString ChronydProcess::chronydExecutable()
{
    return FindSystemProgram(QStringLiteral("chronyd"));
}

QString ChronydProcess::chronycExecutable()
{
    return FindSystemProgram(QStringLiteral("chronyc"));
}

QString ChronydProcess::DocumentedRefclock()
{
    QFile page(SourceDir() + QStringLiteral("/docs/unattended.md"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    const QString prefix = QStringLiteral("refclock SOCK /run/chrony.tocksmith.sock ");
    for (const QString &line : QString::fromUtf8(page.readAll()).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(prefix))
            return trimmed.mid(prefix.size()) + QStringLiteral(" noselect");
    }
    return {};
}

QString ChronydProcess::refclockOptions() const
{
    if (!m_config.refclockOptions.isEmpty())
        return m_config.refclockOptions;
    // A shared memory segment is read four times a second, so that no
    // sample of one a second waits long or is overwritten unread.
    return QStringLiteral("refid ACTS poll %1%2 noselect")
        .arg(kRefclockPoll)
        .arg(m_config.shmUnit ? QStringLiteral(" dpoll -2") : QString());
}

int ChronydProcess::poll() const
{
    const QStringList words = refclockOptions().split(u' ', Qt::SkipEmptyParts);
    const qsizetype at = words.indexOf(QStringLiteral("poll"));
    return at >= 0 && at + 1 < words.size() ? words[at + 1].toInt() : 4; // chronyd's default
}

QString ChronydProcess::refclockSocket() const
{
    return m_dir.filePath(QStringLiteral("tocksmith.sock"));
}

QString ChronydProcess::commandSocket() const
{
    return m_dir.filePath(QStringLiteral("chronyd.sock"));
}

bool ChronydProcess::writeConfig()
{
    QFile config(m_dir.filePath(QStringLiteral("chrony.conf")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write %1: %2").arg(config.fileName(), config.errorString());
        return false;
    }
    const QString options = refclockOptions();
    const QString acts = m_config.shmUnit
        ? QStringLiteral("refclock SHM %1 ").arg(*m_config.shmUnit) + options + u'\n'
        : QStringLiteral("refclock SOCK ") + refclockSocket() + u' ' + options + u'\n';
    QString text = QStringLiteral("port 0\n"
                                  "cmdport 0\n"
                                  "bindcmdaddress %1\n"
                                  "pidfile %2\n"
                                  "driftfile %3\n")
                       .arg(commandSocket(), m_dir.filePath(QStringLiteral("chronyd.pid")),
                            m_dir.filePath(QStringLiteral("chronyd.drift")))
        + acts;
    for (const QString &line : std::as_const(m_config.extraLines))
        text += line + u'\n';
    config.write(text.toLocal8Bit());
    return config.flush();
}

bool ChronydProcess::start(int timeoutMs)
{
    stop();
    m_error.clear();
    m_stderr.clear();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    if (!writeConfig())
        return false;

    m_process.setProgram(chronydExecutable());
    m_process.setArguments({QStringLiteral("-x"), QStringLiteral("-d"), QStringLiteral("-u"),
                            QStringLiteral("root"), QStringLiteral("-f"),
                            m_dir.filePath(QStringLiteral("chrony.conf"))});
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Should the test itself crash or be killed, chronyd goes with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(chronydExecutable(), m_process.errorString());
        stop();
        return false;
    }

    // Sleeps until the folder changes, chronyd ends or time is up.
    const auto socketsExist = [this] {
        return (m_config.shmUnit || QFileInfo(refclockSocket()).exists())
            && QFileInfo(commandSocket()).exists();
    };
    QEventLoop loop;
    QFileSystemWatcher watcher({m_dir.path()});
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
        if (socketsExist())
            loop.quit();
    });
    QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!socketsExist()) {
        deadline.start(timeoutMs);
        loop.exec();
    }
    QObject::disconnect(&m_process, &QProcess::finished, &loop, nullptr);
    if (!socketsExist() || m_process.state() != QProcess::Running) {
        m_error = QStringLiteral("chronyd did not make its sockets in %1").arg(m_dir.path());
        m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
        stop();
        return false;
    }
    return true;
}

void ChronydProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
    m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
}

bool ChronydProcess::running() const
{
    return m_process.state() == QProcess::Running;
}

QString ChronydProcess::errorText()
{
    m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
    if (m_error.isEmpty() || m_stderr.isEmpty())
        return m_error + m_stderr;
    return m_error + QLatin1Char('\n') + m_stderr;
}

std::optional<QString> ChronydProcess::chronyc(const QStringList &arguments)
{
    QProcess process;
    process.start(chronycExecutable(),
                  QStringList{QStringLiteral("-h"), commandSocket(), QStringLiteral("-n"),
                              QStringLiteral("-c")}
                      + arguments);
    if (!process.waitForFinished(kChronycTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
        m_error = QStringLiteral("chronyc %1 did not finish").arg(arguments.join(u' '));
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("chronyc %1 failed: %2")
                      .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

std::optional<QStringList> ChronydProcess::actsFields(const QString &command)
{
    const std::optional<QString> output = chronyc({command});
    if (!output)
        return std::nullopt;
    for (const QString &line : output->split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u',');
        // sources: mode, state, name, …; sourcestats: name, …
        if (fields.value(command == QLatin1String("sources") ? 2 : 0) == QLatin1String("ACTS"))
            return fields;
    }
    m_error = QStringLiteral("chronyc %1 shows no ACTS line:\n%2").arg(command, *output);
    return std::nullopt;
}

std::optional<ChronydProcess::Source> ChronydProcess::source()
{
    // mode, state, name, stratum, poll, reach, LastRx, adjusted offset,
    // measured offset, error
    const std::optional<QStringList> fields = actsFields(QStringLiteral("sources"));
    if (!fields || fields->size() < 10) {
        if (fields)
            m_error = QStringLiteral("unexpected sources line: %1").arg(fields->join(u','));
        return std::nullopt;
    }
    Source source;
    source.state = fields->at(1);
    source.reach = fields->at(5).toInt(nullptr, 8);
    source.hasSample = fields->at(6) != kNoSample;
    source.lastOffset = fields->at(8).toDouble();
    return source;
}

std::optional<ChronydProcess::SourceStats> ChronydProcess::sourceStats()
{
    // name, NP, NR, span, frequency, frequency skew, offset, standard deviation
    const std::optional<QStringList> fields = actsFields(QStringLiteral("sourcestats"));
    if (!fields || fields->size() < 8) {
        if (fields)
            m_error = QStringLiteral("unexpected sourcestats line: %1").arg(fields->join(u','));
        return std::nullopt;
    }
    return SourceStats{fields->at(1).toInt(), fields->at(6).toDouble()};
}

} // namespace tocksmith::test
