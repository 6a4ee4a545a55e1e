// An exclusive lock held on a file of its own while the object lives, for
// writers that must take turns where flock() is missing (Windows): the file
// is only ever locked, never replaced, so a writer that waited for it holds
// the lock of the file in place. Threads and processes alike wait for it.
#pragma once

#include <QString>

namespace tocksmith {

class FileLock {
public:
    // Opens (or makes) the lock file and waits until the lock is this one's.
    explicit FileLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool held() const { return m_handle != nullptr; }
    // Why the lock could not be taken; empty while it is held.
    QString errorText() const { return m_error; }

private:
    void *m_handle = nullptr;
    QString m_error;
};

} // namespace tocksmith
