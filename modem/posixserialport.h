// The serial port on a Linux terminal device (a serial port, a USB modem, a
// pseudo-terminal), read by a thread of its own (portreader.h) so that the
// on-time marker's echo and arrival stamp never wait for the event loop.
// The port numbers 1-9 are mapped to devices by PortDevices and the settings
// texts parsed by ParsePortSettings.
//
// Everything the engine sees changes on the main thread only: the reader's
// notices (input, the device gone) arrive there as queued calls, which also
// wake a wait sleeping in the event pump. A device that vanished closes the
// port at that notice, or at once when a write finds it gone: operations
// fail from then on, vanished() is true, closedByError is emitted once, and
// a wait under way ends. Opening is exclusive (an advisory
// lock, which holds for root too, and TIOCEXCL against other programs); DTR
// and RTS are raised on opening, which a pseudo-terminal cannot do and needs
// not; writes go to the device at once.
#pragma once

#include "portdevice.h"
#include "portsettings.h"
#include "serialport.h"
#include "ttyline.h"

#include <atomic>
#include <memory>

namespace tocksmith {

class PortReader;

class PosixSerialPort : public SerialPort, public PortDevices {
    Q_OBJECT
public:
    explicit PosixSerialPort(QObject *parent = nullptr);
    ~PosixSerialPort() override;

    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settingsText; }
    bool setCommPort(int number) override;
    int commPort() const override { return m_commPort; }
    bool setPortOpen(bool open) override;
    bool portOpen() const override { return m_fd >= 0; }
    bool vanished() const override { return m_vanished; }
    PortOpenFailure openFailure() const override { return m_openFailure; }
    QString deviceName() const override;
    QStringList presentPorts() const override { return presentDevices(); }
    bool output(const QByteArray &data) override;
    std::optional<QByteArray> input() override;
    int inputLen() const override { return m_inputLen; }
    bool setInputLen(int length) override;
    std::optional<int> inBufferCount() const override;
    bool clearInBuffer() override;
    bool setHandshaking(Handshaking mode) override;
    Handshaking handshaking() const { return m_handshaking; }
    bool setOnTimeRule(const OnTimeRule *rule, bool echo) override;
    std::optional<OnTimeText> takeOnTimeText() override;

private:
    void closeNow();
    void closeAsVanished();
    // On the reader thread: queue the notices to this (the main) thread.
    void postInputArrived();
    void postDeviceGone(quint64 opening);

    int m_fd = -1;
    std::unique_ptr<PortReader> m_reader;
    // Which opening a queued notice belongs to: one from a port since
    // closed, or closed and opened again, is ignored.
    quint64 m_opening = 0;
    std::atomic<bool> m_inputNoticePosted{false};
    bool m_vanished = false;

    QString m_settingsText = QStringLiteral("9600,n,8,1");
    PortSettings m_settings;
    int m_commPort = 1;
    PortOpenFailure m_openFailure;
    int m_inputLen = 0;
    Handshaking m_handshaking = HandshakeNone;
};

} // namespace tocksmith
