// The serial port on Windows: COMn opened for this program alone through the
// Win32 communications calls (win32comm.h), read by a thread of its own
// (commreader.h) so that the on-time marker's echo and arrival stamp never
// wait for the event loop, as the Linux port does (posixserialport.h). The
// port numbers 1-9 are COM1-COM9 (portdevice.h), or the one device named on
// the command line; the settings texts are parsed by ParsePortSettings and
// set as a DCB (commline.h).
//
// Everything the engine sees changes on the main thread only: the reader's
// notices (input, the device gone) arrive there as queued calls, which also
// wake a wait sleeping in the event pump. A device that vanished (a USB
// adapter unplugged) closes the port at that notice: operations fail from
// then on, closedByError is emitted once, and a wait under way ends. DTR and
// RTS are raised on opening; a device without modem lines (a pseudo-terminal
// under wine answers error 50) cannot, which is noted and not fatal, as a
// modem on one needs none.
#pragma once

#include "commreader.h"
#include "portdevice.h"
#include "portsettings.h"
#include "serialport.h"
#include "win32comm.h"

#include <atomic>
#include <memory>

namespace tocksmith {

class WindowsSerialPort : public SerialPort, public PortDevices {
    Q_OBJECT
public:
#ifdef Q_OS_WIN
    // On the system's calls.
    explicit WindowsSerialPort(QObject *parent = nullptr);
#endif
    // On any table of the calls, stamping reads with `stamp` (both clocks).
    WindowsSerialPort(std::unique_ptr<Win32Comm> comm, CommReader::StampSource stamp,
                      QObject *parent = nullptr);
    ~WindowsSerialPort() override;

    bool setSettings(const QString &settings) override;
    QString settings() const override
    {
        return m_settingsText;
    }
    bool setCommPort(int number) override;
    int commPort() const override
    {
        return m_commPort;
    }
    bool setPortOpen(bool open) override;
    bool portOpen() const override
    {
        return m_reader != nullptr;
    }
    bool vanished() const override
    {
        return m_vanished;
    }
    bool output(const QByteArray &data) override;
    std::optional<QByteArray> input() override;
    int inputLen() const override
    {
        return m_inputLen;
    }
    bool setInputLen(int length) override;
    std::optional<int> inBufferCount() const override;
    bool clearInBuffer() override;
    bool setHandshaking(Handshaking mode) override;
    Handshaking handshaking() const
    {
        return m_handshaking;
    }
    bool setOnTimeRule(const OnTimeRule *rule, bool echo) override;
    std::optional<OnTimeText> takeOnTimeText() override;

    // Whether the last opening raised DTR (and RTS, unless the handshake
    // drives it).
    bool modemLinesRaised() const
    {
        return m_modemLinesRaised;
    }

private:
    bool applyLine(const PortSettings &settings, Handshaking handshaking);
    void closeNow();
    // On the reader thread: queue the notices to this (the main) thread.
    void postInputArrived();
    void postDeviceGone(quint64 opening);

    std::unique_ptr<Win32Comm> m_comm;
    const CommReader::StampSource m_stamp;
    std::unique_ptr<CommReader> m_reader;
    // Which opening a queued notice belongs to: one from a port since
    // closed, or closed and opened again, is ignored.
    quint64 m_opening = 0;
    std::atomic<bool> m_inputNoticePosted{false};
    bool m_modemLinesRaised = false;
    bool m_vanished = false;

    QString m_settingsText = QStringLiteral("9600,n,8,1");
    PortSettings m_settings;
    int m_commPort = 1;
    int m_inputLen = 0;
    Handshaking m_handshaking = HandshakeNone;
};

} // namespace tocksmith
