// The serial port as the modem routines see it: the handful of operations of a
// classic serial communications control, named after its properties. Every
// operation can fail; callers mostly go on regardless, but the waits end when
// a read fails, and discovery skips a port that will not open.
#pragma once

#include "clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

namespace tocksmith {

class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialPort() override = default;

    // "speed,parity,data,stop", e.g. "9600,n,8,1" or " 28800,N,8,1". A text
    // the port cannot apply is refused and the previous settings stay.
    virtual bool setSettings(const QString &settings) = 0;
    virtual QString settings() const = 0;

    // Port number 1-9, chosen before opening.
    virtual bool setCommPort(int number) = 0;
    virtual int commPort() const = 0;

    // PortOpen: opening fails when the port is absent or in use. Closing a
    // closed port succeeds.
    virtual bool setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;

    // Output: the bytes go out unchanged.
    virtual bool output(const QByteArray &data) = 0;
    // Input: with InputLen 0 all waiting bytes (possibly none); nullopt on
    // failure (port closed, device gone).
    virtual std::optional<QByteArray> input() = 0;
    virtual int inputLen() const = 0;
    virtual bool setInputLen(int length) = 0;
    // InBufferCount: received bytes not yet read; nullopt on failure.
    virtual std::optional<int> inBufferCount() const = 0;
    // InBufferCount = 0: discard received bytes not yet read.
    virtual bool clearInBuffer() = 0;
    // 0 none, 1 XON/XOFF.
    virtual bool setHandshaking(int mode) = 0;
    virtual int commEvent() const = 0;

    // Echo of the time service's on-time markers. With a clock, every '*' or
    // '#' that arrives from now on is written straight back from inside the
    // read that brought it, and that read's arrival time on the clock's
    // monotonic scale is noted, one stamp per marker in the order they came.
    // The echo has to leave before anything else runs: the service measures
    // its round trip from it. With nullptr the echo stops, and so it does at
    // any other output: that is the hang-up's escape, after which the modem
    // in command mode would echo the echo back, and so on without end. A
    // port that cannot echo refuses (the service then never calibrates).
    virtual bool setMarkerEcho(const Clock *clock) { return clock == nullptr; }
    // The arrival of the oldest marker not yet taken; nullopt when none is
    // noted. Discarding the receive buffer discards the stamps too.
    virtual std::optional<MonoTime> takeMarkerArrival() { return std::nullopt; }

signals:
    // Input has arrived (wakes a sleeping wait).
    void readyRead();
    // The port closed itself (device vanished, read error).
    void closedByError();
};

} // namespace tocksmith
