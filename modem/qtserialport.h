// The serial port over QSerialPort, with the port numbers 1-9 mapped to
// devices (see portdevice.h) and the settings texts parsed by
// ParsePortSettings.
//
// QSerialPort 6.4 on Linux needs some care here: when the far end of a device
// vanishes it reports ReadError over and over, so the first ReadError or
// ResourceError closes the port (operations fail from then on, which ends any
// wait);
// setting DTR and RTS fails on pseudo-terminals and is not fatal; and writes
// are pushed to the device at once, so that a close right after a write does
// not lose it.
#pragma once

#include "portsettings.h"
#include "serialport.h"

#include <QSerialPort>
#include <deque>

namespace tocksmith {

class QtSerialPort : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject *parent = nullptr);
    ~QtSerialPort() override;

    // Folder that may hold COMn device links.
    void setSettingsDir(const QString &dir) { m_settingsDir = dir; }
    // Port 1 is this device and no other number opens (empty: the normal map).
    void setDeviceOverride(const QString &path) { m_deviceOverride = path; }
    // The device port n stands for now; empty when it has none.
    QString deviceFor(int n) const;

    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settingsText; }
    bool setCommPort(int number) override;
    int commPort() const override { return m_commPort; }
    bool setPortOpen(bool open) override;
    bool portOpen() const override { return m_port.isOpen() && !m_broken; }
    bool output(const QByteArray &data) override;
    std::optional<QByteArray> input() override;
    int inputLen() const override { return m_inputLen; }
    bool setInputLen(int length) override;
    std::optional<int> inBufferCount() const override;
    bool clearInBuffer() override;
    bool setHandshaking(int mode) override;
    int handshaking() const { return m_handshaking; }
    int commEvent() const override { return 0; }
    // The marker echo from before the on-time rule; the port adapter that
    // implements the rule replaces it.
    bool setMarkerEcho(const Clock *clock);
    std::optional<MonoTime> takeMarkerArrival();

private:
    void onError(QSerialPort::SerialPortError error);
    void closeNow();
    bool apply(const PortSettings &settings);
    bool applyHandshaking(int mode);
    // Moves what QSerialPort holds into m_pending, echoing markers on the way.
    void drain();

    QSerialPort m_port;
    QString m_settingsDir;
    QString m_deviceOverride;
    QString m_settingsText = QStringLiteral("9600,n,8,1");
    PortSettings m_settings;
    int m_commPort = 1;
    int m_inputLen = 0;
    int m_handshaking = 0;
    bool m_broken = false; // failed; closes at the next turn of the event loop
    // While echoing: input already read from the device (echoed and
    // stamped), waiting for input(); and the markers' arrival stamps.
    const Clock *m_echoClock = nullptr;
    QByteArray m_pending;
    std::deque<MonoTime> m_markerArrivals;
};

} // namespace tocksmith
