// The Windows communications calls the Windows serial port makes, one
// device at a time, as a table of its own: the port's logic (commline.h,
// commreader.h, windowsserialport.h) is plain C++ over this table, so that a
// fake table drives it in the tests on any system, and only
// win32comm_windows.cpp calls Windows itself.
//
// The values are those of the Windows structures and codes they stand for
// (DCB, COMMTIMEOUTS, the parity and stop-bit numbers), so that the real
// table copies them across unchanged.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace tocksmith {

// DCB's numbers for parity, stop bits and the DTR and RTS lines.
enum class CommParity : quint8 { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class CommStopBits : quint8 { One = 0, OneAndHalf = 1, Two = 2 };
enum class CommLineControl : quint8 { Off = 0, On = 1, Handshake = 2 };

// The DCB fields the port sets; all others keep what GetCommState read,
// except that the line is binary and a line error never aborts a read.
struct CommDcb {
    quint32 baudRate = 9600;
    quint8 byteSize = 8;
    CommParity parity = CommParity::None;
    CommStopBits stopBits = CommStopBits::One;
    CommLineControl dtr = CommLineControl::On;
    CommLineControl rts = CommLineControl::On;
    bool ctsFlow = false; // output waits for CTS
    bool xonXoff = false; // XON/XOFF both ways
    bool operator==(const CommDcb &) const = default;
};

// COMMTIMEOUTS, in milliseconds; kCommNoWait is MAXDWORD.
inline constexpr quint32 kCommNoWait = 0xFFFFFFFFu;
struct CommTimeouts {
    quint32 readInterval = 0;
    quint32 readTotalMultiplier = 0;
    quint32 readTotalConstant = 0;
    quint32 writeTotalMultiplier = 0;
    quint32 writeTotalConstant = 0;
    bool operator==(const CommTimeouts &) const = default;
};

// How a ReadFile or WriteFile ended.
enum class CommIoStatus {
    Done,      // bytes moved (possibly none: a read's time ran out)
    Cancelled, // ended by cancelRead() (ERROR_OPERATION_ABORTED)
    Failed,    // any other error: for a read, the device is gone
};
struct CommIo {
    CommIoStatus status = CommIoStatus::Done;
    qsizetype bytes = 0;
};

class Win32Comm {
public:
    virtual ~Win32Comm() = default;

    // CreateFile of the device ("\\.\COM5") for reading and writing, shared
    // with no one, without overlapped I/O. False when it is absent or open
    // elsewhere. Closing a closed device does nothing.
    virtual bool open(const QString &device) = 0;
    virtual void close() = 0;

    // GetCommState, the DCB's fields set from `dcb`, SetCommState.
    virtual bool setState(const CommDcb &dcb) = 0;
    virtual bool setTimeouts(const CommTimeouts &timeouts) = 0;
    // EscapeCommFunction(SETDTR) and (SETRTS).
    virtual bool raiseDtr() = 0;
    virtual bool raiseRts() = 0;

    // ReadFile and WriteFile, each in the calling thread. A read may be in
    // progress in one thread while another writes.
    virtual CommIo read(char *buffer, qsizetype size) = 0;
    virtual CommIo write(const char *data, qsizetype size) = 0;
    // Ends a read blocked in another thread (CancelSynchronousIo), where the
    // system can: under wine it cannot, and the read runs to its time-out.
    // A read it ends has taken no byte.
    virtual void cancelRead() = 0;

    // ClearCommError: the bytes received and not yet read; nullopt when the
    // device no longer answers (it is gone).
    virtual std::optional<qsizetype> queuedInput() = 0;
    // PurgeComm(PURGE_RXCLEAR): drops what was received and not yet read.
    virtual bool purgeInput() = 0;
};

// The real table; Windows only.
std::unique_ptr<Win32Comm> MakeSystemWin32Comm();

} // namespace tocksmith
