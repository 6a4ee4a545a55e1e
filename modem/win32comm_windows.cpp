// The Win32 communications calls themselves, one to one, for the Windows
// serial port (win32comm.h). All logic lives above this file.
#include "win32comm.h"

#include <mutex>

#include <windows.h>

namespace tocksmith {

namespace {

static_assert(quint8(CommParity::None) == NOPARITY && quint8(CommParity::Odd) == ODDPARITY
              && quint8(CommParity::Even) == EVENPARITY && quint8(CommParity::Mark) == MARKPARITY
              && quint8(CommParity::Space) == SPACEPARITY);
static_assert(quint8(CommStopBits::One) == ONESTOPBIT && quint8(CommStopBits::OneAndHalf) == ONE5STOPBITS
              && quint8(CommStopBits::Two) == TWOSTOPBITS);
static_assert(quint8(CommLineControl::Off) == DTR_CONTROL_DISABLE
              && quint8(CommLineControl::On) == DTR_CONTROL_ENABLE
              && quint8(CommLineControl::Handshake) == DTR_CONTROL_HANDSHAKE
              && quint8(CommLineControl::Off) == RTS_CONTROL_DISABLE
              && quint8(CommLineControl::On) == RTS_CONTROL_ENABLE
              && quint8(CommLineControl::Handshake) == RTS_CONTROL_HANDSHAKE);
static_assert(kCommNoWait == MAXDWORD);

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

CommIo IoResult(BOOL ok, DWORD moved)
{
    if (ok)
        return {CommIoStatus::Done, qsizetype(moved)};
    return {GetLastError() == ERROR_OPERATION_ABORTED ? CommIoStatus::Cancelled : CommIoStatus::Failed, 0};
}

class SystemWin32Comm final : public Win32Comm {
public:
    ~SystemWin32Comm() override { close(); }

    bool open(const QString &device) override
    {
        close();
        const HANDLE handle =
            CreateFileW(reinterpret_cast<LPCWSTR>(device.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        m_handle = handle;
        return true;
    }

    void close() override
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        const std::lock_guard lock(m_readerLock);
        if (m_readerThread != nullptr)
            CloseHandle(m_readerThread);
        m_readerThread = nullptr;
        m_readerId = 0;
    }

    bool setState(const CommDcb &wanted) override
    {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(m_handle, &dcb))
            return false;
        dcb.BaudRate = wanted.baudRate;
        dcb.ByteSize = wanted.byteSize;
        dcb.Parity = BYTE(wanted.parity);
        dcb.StopBits = BYTE(wanted.stopBits);
        dcb.fBinary = TRUE;
        dcb.fParity = wanted.parity != CommParity::None;
        dcb.fOutxCtsFlow = wanted.ctsFlow;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fDtrControl = DWORD(wanted.dtr);
        dcb.fRtsControl = DWORD(wanted.rts);
        dcb.fOutX = wanted.xonXoff;
        dcb.fInX = wanted.xonXoff;
        dcb.fTXContinueOnXoff = TRUE;
        dcb.XonChar = kXon;
        dcb.XoffChar = kXoff;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE; // a framing error must not stop the reads
        return SetCommState(m_handle, &dcb);
    }

    bool setTimeouts(const CommTimeouts &t) override
    {
        COMMTIMEOUTS timeouts{t.readInterval, t.readTotalMultiplier, t.readTotalConstant,
                              t.writeTotalMultiplier, t.writeTotalConstant};
        return SetCommTimeouts(m_handle, &timeouts);
    }

    bool raiseDtr() override { return EscapeCommFunction(m_handle, SETDTR); }
    bool raiseRts() override { return EscapeCommFunction(m_handle, SETRTS); }

    CommIo read(char *buffer, qsizetype size) override
    {
        noteReader();
        DWORD moved = 0;
        const BOOL ok = ReadFile(m_handle, buffer, DWORD(size), &moved, nullptr);
        return IoResult(ok, moved);
    }

    CommIo write(const char *data, qsizetype size) override
    {
        DWORD moved = 0;
        const BOOL ok = WriteFile(m_handle, data, DWORD(size), &moved, nullptr);
        return IoResult(ok, moved);
    }

    void cancelRead() override
    {
        const std::lock_guard lock(m_readerLock);
        if (m_readerThread != nullptr)
            CancelSynchronousIo(m_readerThread);
    }

    std::optional<qsizetype> queuedInput() override
    {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(m_handle, &errors, &status))
            return std::nullopt;
        return qsizetype(status.cbInQue);
    }

    bool purgeInput() override { return PurgeComm(m_handle, PURGE_RXCLEAR); }

private:
    // The thread whose read cancelRead() ends: the one that reads.
    void noteReader()
    {
        const DWORD id = GetCurrentThreadId();
        const std::lock_guard lock(m_readerLock);
        if (id == m_readerId)
            return;
        if (m_readerThread != nullptr)
            CloseHandle(m_readerThread);
        m_readerThread = nullptr;
        HANDLE thread = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                            DUPLICATE_SAME_ACCESS))
            m_readerThread = thread;
        m_readerId = id;
    }

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::mutex m_readerLock;
    HANDLE m_readerThread = nullptr;
    DWORD m_readerId = 0;
};

} // namespace

std::unique_ptr<Win32Comm> MakeSystemWin32Comm()
{
    return std::make_unique<SystemWin32Comm>();
}

} // namespace tocksmith
