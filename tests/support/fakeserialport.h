// A serial port for unit tests, on scripted time. Nine port numbers, of which
// a chosen set can be opened; what is written goes to a callback standing in
// for the modem, which answers by queueing input, now or later. With an
// on-time rule it frames what arrives through the one framer every port
// uses, stamped with the scripted clocks at the moment it arrives.
#pragma once

#include "ontimeframer.h"
#include "scriptedtime.h"
#include "serialport.h"

#include <QStringList>
#include <functional>
#include <map>
#include <set>

namespace tocksmith::test {

class FakeSerialPort : public SerialPort {
    Q_OBJECT
public:
    explicit FakeSerialPort(ScriptedTime &time);

    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    bool setCommPort(int number) override;
    int commPort() const override { return m_commPort; }
    bool setPortOpen(bool open) override;
    bool portOpen() const override { return m_open; }
    bool vanished() const override { return m_vanished; }
    PortOpenFailure openFailure() const override { return m_openFailure; }
    QStringList presentPorts() const override { return present; }
    bool output(const QByteArray &data) override;
    std::optional<QByteArray> input() override;
    int inputLen() const override { return m_inputLen; }
    bool setInputLen(int length) override;
    std::optional<int> inBufferCount() const override;
    bool clearInBuffer() override;
    bool setHandshaking(Handshaking mode) override;
    Handshaking handshaking() const { return m_handshaking; }
    // Frames, stamps and echoes in receive(), the fake's read path; echoes
    // only when echoCapable.
    bool setOnTimeRule(const OnTimeRule *rule, bool echo) override;
    std::optional<OnTimeText> takeOnTimeText() override;

    // Bytes arrive now / after a delay (dropped if the port is closed by
    // then, as a real line would drop them).
    void receive(const QByteArray &data);
    void receiveAfter(MonoTime delay, const QByteArray &data);
    // The device disappears: the port closes and operations fail.
    void vanish();

    // Script.
    std::set<int> openablePorts{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Why a port outside openablePorts does not open; by default it has no
    // device.
    std::map<int, PortOpenFailure> openFailures;
    QStringList present;
    std::function<bool(const QString &)> acceptSettings = [](const QString &s) {
        return !s.trimmed().isEmpty();
    };
    // Called with the open port's number and the bytes written.
    std::function<void(int port, const QByteArray &data)> onOutput;
    // Called with the port's number when it opens (true) or closes (false,
    // also when the device vanishes): a modem sees DTR come and go.
    std::function<void(int port, bool open)> onOpenChanged;
    bool failInput = false;
    // A modem that passes echoes on; false: setOnTimeRule refuses the echo.
    bool echoCapable = true;
    bool echoing() const { return m_echoing; }
    bool framing() const { return m_framer.rule() != nullptr; }
    // Called with each echoed byte at the instant it was echoed (after
    // onOutput has seen it).
    std::function<void(char marker)> onEcho;

    // Record: "settings 9600,n,8,1", "open 2", "close", "out AT\r",
    // "clear", "handshaking 1", "inputlen 0", with the fake time in ms:
    // entries are "<ms> <event>".
    QStringList log;
    QByteArray written; // all bytes written, every port
    int inputReads = 0;
    QList<QByteArray> reads; // the bytes each successful read returned

private:
    void note(const QString &event);
    bool write(const QByteArray &data);

    ScriptedTime &m_time;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_commPort = 1;
    bool m_open = false;
    PortOpenFailure m_openFailure;
    bool m_vanished = false;
    int m_inputLen = 0;
    Handshaking m_handshaking = HandshakeNone;
    QByteArray m_inBuffer;
    bool m_echoing = false;
    OnTimeFramer m_framer;
};

} // namespace tocksmith::test
