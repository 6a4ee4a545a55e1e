// The serial port over QSerialPort, with the port numbers 1-9 mapped to
// devices (see portdevice.h) and the settings texts parsed by
// ParsePortSettings. The adapter of platforms without the port read by a
// thread of its own (posixserialport.h): here the on-time bytes are framed,
// stamped and echoed in the port's ready-read notification, as soon as the
// event loop delivers it, which is later than at the read itself.
//
// QSerialPort 6.4 on Linux needs some care here: when the far end of a device
// vanishes it reports ReadError over and over, so the first ReadError or
// ResourceError (a device unplugged) closes the port as vanished
// (operations fail from then on, which ends any wait);
// setting DTR and RTS fails on pseudo-terminals and is not fatal; and writes
// are pushed to the device at once, so that a close right after a write does
// not lose it.
#pragma once

#include "ontimeframer.h"
#include "portdevice.h"
#include "portsettings.h"
#include "serialport.h"

#include <QSerialPort>
#include <deque>

namespace tocksmith {

class QtSerialPort : public SerialPort, public PortDevices {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject *parent = nullptr);
    ~QtSerialPort() override;

    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settingsText; }
    bool setCommPort(int number) override;
    int commPort() const override { return m_commPort; }
    bool setPortOpen(bool open) override;
    bool portOpen() const override { return m_port.isOpen() && !m_broken; }
    bool vanished() const override { return m_vanished; }
    PortOpenFailure openFailure() const override { return m_openFailure; }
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
    void onError(QSerialPort::SerialPortError error);
    void closeNow();
    bool apply(const PortSettings &settings);
    // While an on-time rule is in force, moves what QSerialPort holds
    // through the framer, echoing on the way.
    void drain();
    bool echoOnTime(char c);

    QSerialPort m_port;
    QString m_settingsText = QStringLiteral("9600,n,8,1");
    PortSettings m_settings;
    int m_commPort = 1;
    PortOpenFailure m_openFailure;
    int m_inputLen = 0;
    Handshaking m_handshaking = HandshakeNone;
    bool m_broken = false; // failed; closes at the next turn of the event loop
    bool m_vanished = false;
    // While an on-time rule is in force.
    OnTimeFramer m_framer;
    std::deque<OnTimeText> m_texts;
    bool m_onTimeEcho = false;
};

} // namespace tocksmith
