#include "qtserialport.h"

#include "portdevice.h"

#include <QFileInfo>

namespace tocksmith {

namespace {

QSerialPort::Parity ToQt(PortSettings::Parity p)
{
    switch (p) {
    case PortSettings::Parity::None: return QSerialPort::NoParity;
    case PortSettings::Parity::Even: return QSerialPort::EvenParity;
    case PortSettings::Parity::Odd: return QSerialPort::OddParity;
    case PortSettings::Parity::Mark: return QSerialPort::MarkParity;
    case PortSettings::Parity::Space: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits ToQt(PortSettings::StopBits s)
{
    switch (s) {
    case PortSettings::StopBits::One: return QSerialPort::OneStop;
    case PortSettings::StopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case PortSettings::StopBits::Two: return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

QSerialPort::FlowControl FlowFor(int handshaking)
{
    switch (handshaking) {
    case 1: return QSerialPort::SoftwareControl;
    case 2:
    case 3: return QSerialPort::HardwareControl;
    default: return QSerialPort::NoFlowControl;
    }
}

// Far more than the waits keep (4000 characters and one read).
constexpr qint64 kReadBufferSize = 64 * 1024;

bool IsOnTimeMarker(char c)
{
    return c == '*' || c == '#';
}

} // namespace

QtSerialPort::QtSerialPort(QObject *parent)
    : SerialPort(parent)
{
    // QSerialPort keeps reading into its own buffer while the program pauses
    // (the hang-up sequence pauses for seconds); unbounded, a line that sends
    // at full speed would fill memory. Bounded, the rest waits in the device.
    m_port.setReadBufferSize(kReadBufferSize);
    // Direct: while echoing, the markers go back from inside the port's own
    // read notification, before any other event is looked at.
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        if (m_echoClock)
            drain();
        emit readyRead();
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

QtSerialPort::~QtSerialPort()
{
    m_port.close();
}

QString QtSerialPort::deviceFor(int n) const
{
    if (!m_deviceOverride.isEmpty())
        return n == 1 ? m_deviceOverride : QString();
    return PortDevice(n, m_settingsDir);
}

void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (!m_port.isOpen() || m_broken)
        return;
    // The device is gone (or broken). From now on every operation fails.
    // The close itself waits for the event loop: the error is being reported
    // from inside the port's own notifier, which closing would delete.
    m_broken = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_broken)
                closeNow();
        },
        Qt::QueuedConnection);
    emit closedByError();
}

void QtSerialPort::closeNow()
{
    m_pending.clear();
    m_markerArrivals.clear();
    m_echoClock = nullptr;
    if (m_port.isOpen()) {
        if (!m_broken)
            m_port.flush();
        m_port.close();
    }
    m_port.clearError();
    m_broken = false;
}

bool QtSerialPort::apply(const PortSettings &s)
{
    return m_port.setBaudRate(s.speed) && m_port.setDataBits(QSerialPort::DataBits(s.dataBits))
        && m_port.setParity(ToQt(s.parity)) && m_port.setStopBits(ToQt(s.stopBits));
}

bool QtSerialPort::setSettings(const QString &settings)
{
    const std::optional<PortSettings> parsed = ParsePortSettings(settings);
    if (!parsed)
        return false;
    if (!apply(*parsed)) {
        apply(m_settings);
        m_port.clearError();
        return false;
    }
    m_settings = *parsed;
    m_settingsText = settings;
    return true;
}

bool QtSerialPort::setCommPort(int number)
{
    if (portOpen() || number < 1 || number > 9)
        return false;
    m_commPort = number;
    return true;
}

bool QtSerialPort::setPortOpen(bool open)
{
    if (!open || m_broken)
        closeNow();
    if (!open)
        return true;
    if (m_port.isOpen())
        return false;

    const QString device = deviceFor(m_commPort);
    if (device.isEmpty())
        return false;
    // Open the device itself rather than a link to it, so that its lock is
    // the same whichever name reached it.
    const QFileInfo info(device);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : device;
    if (target.isEmpty())
        return false;

    m_port.setPortName(target);
    if (!apply(m_settings) || !m_port.setFlowControl(FlowFor(m_handshaking))) {
        m_port.clearError();
        return false;
    }
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_port.clearError();
        return false;
    }
    // Pseudo-terminals have no modem lines; a modem on one needs none.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clearError();
    return true;
}

bool QtSerialPort::output(const QByteArray &data)
{
    m_echoClock = nullptr;
    m_markerArrivals.clear();
    if (!portOpen())
        return false;
    if (m_port.write(data) != data.size())
        return false;
    m_port.flush();
    return portOpen();
}

void QtSerialPort::drain()
{
    if (!portOpen())
        return;
    const QByteArray chunk = m_port.readAll();
    if (chunk.isEmpty())
        return;
    const MonoTime arrival = m_echoClock->monotonic();
    QByteArray echo;
    for (const char c : chunk) {
        if (IsOnTimeMarker(c))
            echo += c;
    }
    if (!echo.isEmpty()) {
        m_port.write(echo);
        m_port.flush();
        for (qsizetype i = 0; i < echo.size(); ++i)
            m_markerArrivals.push_back(arrival);
    }
    m_pending += chunk;
}

bool QtSerialPort::setMarkerEcho(const Clock *clock)
{
    m_echoClock = clock;
    if (clock)
        drain();
    else
        m_markerArrivals.clear();
    return true;
}

std::optional<MonoTime> QtSerialPort::takeMarkerArrival()
{
    if (m_markerArrivals.empty())
        return std::nullopt;
    const MonoTime arrival = m_markerArrivals.front();
    m_markerArrivals.pop_front();
    return arrival;
}

std::optional<QByteArray> QtSerialPort::input()
{
    if (!portOpen())
        return std::nullopt;
    if (m_echoClock)
        drain();
    QByteArray data;
    if (!m_pending.isEmpty()) {
        const qsizetype n = m_inputLen > 0 ? qMin<qsizetype>(m_inputLen, m_pending.size()) : m_pending.size();
        data = m_pending.left(n);
        m_pending.remove(0, n);
        if (m_inputLen > 0 && data.size() < m_inputLen)
            data += m_port.read(m_inputLen - data.size());
        else if (m_inputLen == 0)
            data += m_port.readAll();
    } else {
        data = m_inputLen > 0 ? m_port.read(m_inputLen) : m_port.readAll();
    }
    if (!portOpen())
        return std::nullopt;
    return data;
}

bool QtSerialPort::setInputLen(int length)
{
    if (length < 0)
        return false;
    m_inputLen = length;
    return true;
}

std::optional<int> QtSerialPort::inBufferCount() const
{
    if (!portOpen())
        return std::nullopt;
    return int(qMin<qint64>(m_pending.size() + m_port.bytesAvailable(), std::numeric_limits<int>::max()));
}

bool QtSerialPort::clearInBuffer()
{
    if (!portOpen())
        return false;
    m_port.readAll(); // what QSerialPort already holds
    m_pending.clear();
    m_markerArrivals.clear();
    const bool cleared = m_port.clear(QSerialPort::Input);
    m_port.clearError();
    return cleared;
}

bool QtSerialPort::setHandshaking(int mode)
{
    if (mode < 0 || mode > 3)
        return false;
    if (portOpen() && !m_port.setFlowControl(FlowFor(mode))) {
        m_port.clearError();
        return false;
    }
    m_handshaking = mode;
    return true;
}

} // namespace tocksmith
