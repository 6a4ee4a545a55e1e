// A fake of the Win32 communications calls (win32comm.h) for the tests of
// the Windows serial port, in real time, on any system. The test holds the
// device (FakeComDevice): the bytes the modem sends arrive in its queue, what
// the port writes collects in it, and it can vanish, refuse settings, lack
// modem lines, be open elsewhere, or behave as wine does (no cancelling of a
// read; a vanished device that reads empty and fails ClearCommError) or as
// Windows does (a write waits for a read under way on the same device).
// The port owns a FakeWin32Comm, a handle on the device's shared state.
#pragma once

#include "win32comm.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tocksmith::test {

class FakeComDevice {
public:
    FakeComDevice();
    ~FakeComDevice();
    FakeComDevice(const FakeComDevice &) = delete;
    FakeComDevice &operator=(const FakeComDevice &) = delete;

    // A table of calls on this device, for one port to own.
    std::unique_ptr<Win32Comm> comm();

    // The name CreateFile opens ("\\.\COM5"); others are absent.
    void setName(const QString &name);
    // Open by another program: opening fails.
    void setInUse(bool inUse);
    // SetCommState refuses DCBs with this speed.
    void refuseSpeed(quint32 speed);
    // EscapeCommFunction fails, as on a pseudo-terminal.
    void setWithoutModemLines(bool without);
    // Windows serialises the calls on a device opened without overlapped
    // I/O: with this, a write waits for a read under way to end.
    void setWritesWaitForReads(bool wait);
    // wine: CancelSynchronousIo ends nothing.
    void setReadsCancellable(bool cancellable);
    // Each write moves nothing, as when CTS stays low past the time-out.
    void setStalled(bool stalled);
    // A read waits this long for a byte rather than the port's time-out, so
    // that a read that ends early was cancelled.
    void setReadTimeOut(std::chrono::milliseconds wait);

    // The modem sends these bytes.
    void arrive(const QByteArray &bytes);
    // Unplugged. Like a USB adapter on Windows, a read fails; with
    // `readsEmpty`, like a pseudo-terminal under wine, reads return empty
    // and only ClearCommError fails.
    void vanish(bool readsEmpty = false);

    // What the port wrote since the last take.
    QByteArray takeWritten();
    // Waits (in real time, without the event loop) until the port has
    // written something; what it wrote.
    QByteArray awaitWritten(std::chrono::milliseconds limit);
    // Waits until a read is under way (the reader sleeping in ReadFile).
    bool awaitReadUnderWay(std::chrono::milliseconds limit);

    bool isOpen() const;
    QString openedName() const;
    CommDcb dcb() const;
    CommTimeouts timeouts() const;
    int dtrRaised() const;
    int rtsRaised() const;
    int purges() const;
    qsizetype queued() const;
    // Writes that found a read under way when they started.
    int writesDuringRead() const;
    // Reads that cancelRead() ended.
    int cancelledReads() const;

private:
    friend class FakeWin32Comm;
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace tocksmith::test
