// The writing side of calls.log: the locked append and the shortening past
// the cap. Kept apart from the lines and their reading (callrecord.cpp)
// because it is the one part that works through the platform's file calls.
#include "callrecord.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include "filelock.h"
#endif

namespace tocksmith {

namespace {

QString NotRecorded(const QString &path, const QString &reason)
{
    return QStringLiteral("The call was not recorded in %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString NotShortened(const QString &path, const QString &reason)
{
    return QStringLiteral("%1 could not be shortened: %2").arg(QDir::toNativeSeparators(path), reason);
}

#ifdef Q_OS_UNIX
QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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
// Where flock() is missing (Windows), writers take turns on a lock file
// beside the record instead, held while they append and shorten: the record
// itself is replaced when shortened, which Windows refuses while another
// writer holds it open.
QString LockPath(const QString &path)
{
    return path + QLatin1String(".lock");
}

// Appends the line at the end, after a newline when the file ends in a line
// cut short. Returns the file's new size, or -1 with the reason.
qint64 AppendLine(QFile &file, QByteArray line, QString &error)
{
    // Read as well as write: the last byte says whether a line was cut short.
    // Not in append mode, which Qt emulates on Windows with one seek to the
    // end at opening: a write after reading that byte would overwrite it.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        error = file.errorString();
        return -1;
    }
    const qint64 size = file.size();
    if (size > 0 && file.seek(size - 1)) {
        char last = '\n';
        if (file.getChar(&last) && last != '\n')
            line.prepend('\n');
    }
    if (!file.seek(size) || file.write(line) != line.size()) {
        error = file.errorString();
        return -1;
    }
    return file.size();
}
#endif
} // namespace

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
    const FileLock lock(LockPath(m_path));
    if (!lock.held())
        return NotRecorded(m_path, lock.errorText());
    QFile file(m_path);
    QString error;
    const qint64 size = AppendLine(file, CallEntryLine(entry) + '\n', error);
    if (size < 0)
        return NotRecorded(m_path, error);
    if (size <= kCallRecordCap)
        return {};
    if (!file.seek(0))
        return NotShortened(m_path, file.errorString());
    const QByteArray all = file.readAll();
    file.close();
    return trim(all);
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

} // namespace tocksmith
