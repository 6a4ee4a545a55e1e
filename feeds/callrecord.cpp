#include "callrecord.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tocksmith {

namespace {

// How much of an oversized file the reader looks at: its newest part.
constexpr qint64 kReadTail = 2 * kCallRecordCap;
constexpr int kOffsetDecimals = 6;
constexpr int kTableOffsetDecimals = 3;

QByteArray JsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString NotRecorded(const QString &path, const QString &reason)
{
    return QStringLiteral("The call was not recorded in %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString NotShortened(const QString &path, const QString &reason)
{
    return QStringLiteral("%1 could not be shortened: %2").arg(QDir::toNativeSeparators(path), reason);
}

#ifdef Q_OS_UNIX
int CloseKeepingErrno(int fd, int error)
{
    ::close(fd);
    errno = error;
    return -1;
}

// Opens the file for appending and takes its lock, which every writer holds
// while it appends and shortens. Shortening replaces the file, so a writer
// that was waiting for the lock may hold that of a file no longer in place:
// it opens the new one and waits again. Returns the descriptor, or -1 with
// errno set.
int OpenLocked(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    for (;;) {
        // Read as well as write: the last byte says whether a line was cut short.
        const int fd = ::open(native.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0)
            return CloseKeepingErrno(fd, errno);
        struct stat held {};
        struct stat inPlace {};
        if (::fstat(fd, &held) != 0)
            return CloseKeepingErrno(fd, errno);
        if (::stat(native.constData(), &inPlace) == 0 && inPlace.st_dev == held.st_dev
            && inPlace.st_ino == held.st_ino)
            return fd;
        ::close(fd); // replaced (or removed) while we waited
    }
}

// Appends the line with a single write(), after a newline when the file ends
// in a line cut short, so that the cut line cannot swallow this one. Returns
// the file's new size, or -1 with errno set.
qint64 AppendLine(int fd, QByteArray line)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return -1;
    if (info.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
            line.prepend('\n');
    }
    ssize_t written;
    do {
        written = ::write(fd, line.constData(), size_t(line.size()));
    } while (written < 0 && errno == EINTR);
    if (written != ssize_t(line.size())) {
        errno = written < 0 ? errno : ENOSPC; // a short write: the disk is full
        return -1;
    }
    if (::fstat(fd, &info) != 0)
        return -1;
    return info.st_size;
}

// The whole file behind the descriptor.
QByteArray ReadAllOf(int fd, QString &error)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0)) {
        error = file.errorString();
        return {};
    }
    QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError)
        error = file.errorString();
    return all;
}
#else
qint64 AppendLine(const QString &path, QByteArray line)
{
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered)) {
        errno = EACCES;
        return -1;
    }
    if (file.size() > 0 && file.seek(file.size() - 1)) {
        char last = '\n';
        if (file.getChar(&last) && last != '\n')
            line.prepend('\n');
    }
    if (file.write(line) != line.size()) {
        errno = ENOSPC;
        return -1;
    }
    return file.size();
}
#endif

QString OffsetText(const std::optional<double> &offset)
{
    if (!offset || !std::isfinite(*offset))
        return QStringLiteral("-");
    return (*offset >= 0 ? QStringLiteral("+") : QString())
        + QString::number(*offset, 'f', kTableOffsetDecimals);
}

// A skipped run made no call to be calibrated or sampled.
QString CalibratedText(const CallEntry &entry)
{
    if (entry.kind == EntryKind::Skipped)
        return QStringLiteral("-");
    return entry.calibrated ? QStringLiteral("yes") : QStringLiteral("no");
}

QString SamplesText(const CallEntry &entry)
{
    return entry.kind == EntryKind::Skipped ? QStringLiteral("-") : QString::number(entry.samples);
}

// The number that answered says most; before one did, or in a line of an
// older version, the number dialled.
QString ShownNumber(const CallEntry &entry)
{
    return entry.answered.isEmpty() ? entry.number : entry.answered;
}

QString ResultText(const CallEntry &entry)
{
    if (entry.kind == EntryKind::Skipped)
        return QStringLiteral("skipped: ") + entry.result;
    return entry.ok ? entry.result : QStringLiteral("failed: ") + entry.result;
}

} // namespace

QString ClockActionText(ClockAction action)
{
    switch (action) {
    case ClockAction::Set: return QStringLiteral("set");
    case ClockAction::FedToChrony: return QStringLiteral("fed to chrony");
    case ClockAction::FedToNtpShm: return QStringLiteral("fed to SHM");
    case ClockAction::Left: break;
    }
    return QStringLiteral("left");
}

QByteArray CallEntryLine(const CallEntry &entry)
{
    if (entry.kind == EntryKind::Skipped)
        return "{\"start\":" + JsonString(entry.start.toUTC().toString(Qt::ISODate)) + ",\"kind\":\"skipped\""
            + ",\"service\":" + JsonString(entry.service) + ",\"number\":" + JsonString(entry.number)
            + ",\"result\":" + JsonString(entry.result)
            + ",\"clock\":" + JsonString(ClockActionText(entry.clock)) + "}";
    const QByteArray offset = entry.offsetSeconds && std::isfinite(*entry.offsetSeconds)
        ? QByteArray::number(*entry.offsetSeconds, 'f', kOffsetDecimals)
        : QByteArray("null");
    return "{\"start\":" + JsonString(entry.start.toUTC().toString(Qt::ISODate))
        + ",\"service\":" + JsonString(entry.service) + ",\"number\":" + JsonString(entry.number)
        + (entry.answered.isEmpty() ? QByteArray() : ",\"answered\":" + JsonString(entry.answered))
        + ",\"ok\":" + (entry.ok ? "true" : "false") + ",\"result\":" + JsonString(entry.result)
        + ",\"offset\":" + offset + ",\"calibrated\":" + (entry.calibrated ? "true" : "false")
        + ",\"samples\":" + QByteArray::number(entry.samples)
        + ",\"clock\":" + JsonString(ClockActionText(entry.clock))
        + (entry.delayMs && std::isfinite(*entry.delayMs)
               ? ",\"delayMs\":" + QByteArray::number(*entry.delayMs, 'f', 0)
               : QByteArray())
        + "}";
}

std::optional<CallEntry> ParseCallEntryLine(QByteArrayView line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    CallEntry entry;
    entry.start = QDateTime::fromString(object.value(QLatin1String("start")).toString(), Qt::ISODate).toUTC();
    if (object.value(QLatin1String("kind")).toString() == QLatin1String("skipped"))
        entry.kind = EntryKind::Skipped;
    if (!entry.start.isValid()
        || (entry.kind == EntryKind::Call && !object.value(QLatin1String("ok")).isBool()))
        return std::nullopt;
    entry.service = object.value(QLatin1String("service")).toString();
    entry.number = object.value(QLatin1String("number")).toString();
    entry.ok = object.value(QLatin1String("ok")).toBool();
    entry.result = object.value(QLatin1String("result")).toString();
    if (const QJsonValue offset = object.value(QLatin1String("offset")); offset.isDouble())
        entry.offsetSeconds = offset.toDouble();
    entry.calibrated = object.value(QLatin1String("calibrated")).toBool();
    entry.samples = object.value(QLatin1String("samples")).toInt();
    if (const QJsonValue delay = object.value(QLatin1String("delayMs")); delay.isDouble())
        entry.delayMs = delay.toDouble();
    entry.answered = object.value(QLatin1String("answered")).toString();
    const QString clock = object.value(QLatin1String("clock")).toString();
    for (const ClockAction action :
         {ClockAction::Set, ClockAction::FedToChrony, ClockAction::FedToNtpShm, ClockAction::Left}) {
        if (clock == ClockActionText(action))
            entry.clock = action;
    }
    return entry;
}

CallRecord::CallRecord(const QString &settingsDir)
    : m_path(QDir(settingsDir).filePath(QLatin1String(kCallRecordFileName)))
{
}

QString CallRecord::append(const CallEntry &entry) const
{
#ifdef Q_OS_UNIX
    const int fd = OpenLocked(m_path);
    if (fd < 0)
        return NotRecorded(m_path, Reason(errno));
    QString warning;
    if (const qint64 size = AppendLine(fd, CallEntryLine(entry) + '\n'); size < 0) {
        warning = NotRecorded(m_path, Reason(errno));
    } else if (size > kCallRecordCap) {
        QString error;
        const QByteArray all = ReadAllOf(fd, error);
        warning = error.isEmpty() ? trim(all) : NotShortened(m_path, error);
    }
    ::close(fd); // the lock goes once the shortened file is in place
    return warning;
#else
    const qint64 size = AppendLine(m_path, CallEntryLine(entry) + '\n');
    if (size < 0)
        return NotRecorded(m_path, Reason(errno));
    if (size <= kCallRecordCap)
        return {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return NotShortened(m_path, file.errorString());
    return trim(file.readAll());
#endif
}

// Keeps the newest whole lines of `all` that fit in kCallRecordKept. The
// file is replaced whole, so a crash here leaves either the old file or the
// new one.
QString CallRecord::trim(const QByteArray &all) const
{
    const qint64 from = all.size() - kCallRecordKept;
    if (from <= 0)
        return {};
    // The kept part starts right after a newline, at or after `from`.
    const qsizetype newline = all.indexOf('\n', from - 1);
    const QByteArrayView kept = newline < 0 ? QByteArrayView() : QByteArrayView(all).sliced(newline + 1);

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly) || out.write(kept.data(), kept.size()) != kept.size()
        || !out.commit())
        return NotShortened(m_path, out.errorString());
    return {};
}

CallHistory CallRecord::readLast(int count) const
{
    CallHistory history;
    QFile file(m_path);
    if (!file.exists())
        return history;
    if (!file.open(QIODevice::ReadOnly)) {
        history.warning = QStringLiteral("The record of calls %1 cannot be read: %2")
                              .arg(QDir::toNativeSeparators(m_path), file.errorString());
        return history;
    }
    const qint64 size = file.size();
    const bool tailOnly = size > kReadTail;
    if (tailOnly)
        file.seek(size - kReadTail);
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        history.warning = QStringLiteral("The record of calls %1 cannot be read: %2")
                              .arg(QDir::toNativeSeparators(m_path), file.errorString());
        return history;
    }

    // Only lines closed by their newline count: the piece after the last one
    // is a line cut short. Reading from the middle, the first piece is too.
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    bool first = true;
    for (qsizetype end = data.indexOf('\n'); end >= 0; end = data.indexOf('\n', start)) {
        if (!(first && tailOnly))
            lines << QByteArrayView(data).sliced(start, end - start);
        first = false;
        start = end + 1;
    }
    // A later line about the same received call (the window's Update that
    // set the clock after the call) stands for it, in the call's place.
    QList<CallEntry> calls;
    QHash<QString, qsizetype> callAt;
    for (const QByteArrayView line : std::as_const(lines)) {
        std::optional<CallEntry> entry = ParseCallEntryLine(line);
        if (!entry)
            continue;
        if (!entry->ok) {
            calls << *entry;
            continue;
        }
        const QString key = entry->start.toString(Qt::ISODate) + u'|' + entry->service + u'|' + entry->number;
        if (const auto at = callAt.constFind(key); at != callAt.constEnd()) {
            calls[*at] = *entry;
        } else {
            callAt.insert(key, calls.size());
            calls << *entry;
        }
    }
    history.entries = calls.mid(std::max<qsizetype>(0, calls.size() - count));
    return history;
}

QString HistoryTable(const QList<CallEntry> &entries)
{
    if (entries.isEmpty())
        return QStringLiteral("No calls recorded.\n");

    const QStringList header{QStringLiteral("Start (UTC)"), QStringLiteral("Service"),
                             QStringLiteral("Number"),      QStringLiteral("Offset (s)"),
                             QStringLiteral("Calibrated"),  QStringLiteral("Samples"),
                             QStringLiteral("Clock"),       QStringLiteral("Result")};
    // Numbers line up on the right, texts on the left.
    const QList<bool> rightAligned{false, false, false, true, false, true, false, false};

    QList<QStringList> rows{header};
    for (const CallEntry &entry : entries) {
        rows << QStringList{entry.start.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            entry.service,
                            ShownNumber(entry),
                            OffsetText(entry.offsetSeconds),
                            CalibratedText(entry),
                            SamplesText(entry),
                            ClockActionText(entry.clock),
                            ResultText(entry)};
    }
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = qMax(widths[c], row.at(c).size());
    }

    QString table;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += QStringLiteral("  ");
            const bool last = c == row.size() - 1;
            if (rightAligned.at(c))
                line += row.at(c).rightJustified(widths.at(c));
            else
                line += last ? row.at(c) : row.at(c).leftJustified(widths.at(c));
        }
        table += line + u'\n';
    }
    return table;
}

} // namespace tocksmith
