#include "filelock.h"

#include <QDir>

#include <windows.h>

namespace tocksmith {

namespace {

QString SystemMessage(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message =
        length ? QString::fromWCharArray(text, int(length)).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return message;
}

} // namespace

FileLock::FileLock(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        m_error = QStringLiteral("its lock file %1 cannot be opened: %2")
                      .arg(native, SystemMessage(GetLastError()));
        return;
    }
    // Locks are the handle's: another handle, in this process or another,
    // waits here until this one closes.
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        m_error = QStringLiteral("its lock file %1 cannot be locked: %2")
                      .arg(native, SystemMessage(GetLastError()));
        CloseHandle(file);
        return;
    }
    m_handle = file;
}

FileLock::~FileLock()
{
    if (!m_handle)
        return;
    OVERLAPPED whole{};
    UnlockFileEx(m_handle, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(m_handle);
}

} // namespace tocksmith
