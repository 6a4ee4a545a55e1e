#include "qtserialport.h"

#include "systemclocks.h"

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

// QSerialPort has no mode for both at once; hardware flow control is the
// one a modem relies on.
QSerialPort::FlowControl FlowFor(Handshaking handshaking)
{
    switch (handshaking) {
    case HandshakeXonXoff: return QSerialPort::SoftwareControl;
    case HandshakeRtsCts:
    case HandshakeRtsCtsXonXoff: return QSerialPort::HardwareControl;
    case HandshakeNone: break;
    }
    return QSerialPort::NoFlowControl;
}

// QSerialPort's word on a failed open. On Windows a port another program
// holds reads as refused permission.
PortOpenFailure OpenFailureOf(const QSerialPort &port, const QString &device)
{
    PortOpenFailure failure;
    failure.device = device;
    failure.systemError = port.errorString();
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError: failure.cause = PortOpenFailure::Cause::NoDevice; break;
#ifdef Q_OS_WIN
    case QSerialPort::PermissionError: failure.cause = PortOpenFailure::Cause::InUse; break;
#else
    case QSerialPort::PermissionError: failure.cause = PortOpenFailure::Cause::NoPermission; break;
#endif
    default: failure.cause = PortOpenFailure::Cause::Other; break;
    }
    return failure;
}

// Far more than the waits keep (4000 characters and one read).
constexpr qint64 kReadBufferSize = 64 * 1024;

} // namespace

QtSerialPort::QtSerialPort(QObject *parent)
    : SerialPort(parent)
{
    // QSerialPort keeps reading into its own buffer while the program pauses
    // (the hang-up sequence pauses for seconds); unbounded, a line that sends
    // at full speed would fill memory. Bounded, the rest waits in the device.
    m_port.setReadBufferSize(kReadBufferSize);
    // Direct: while framing, the echo goes back from inside the port's own
    // read notification, before any other event is looked at.
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        if (m_framer.rule())
            drain();
        emit readyRead();
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

QtSerialPort::~QtSerialPort()
{
    m_port.close();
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
    m_vanished = true;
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
    m_framer.setRule(nullptr);
    m_texts.clear();
    m_onTimeEcho = false;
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
    m_vanished = false;

    m_openFailure = {};
    const QString target = openTarget(m_commPort);
    if (target.isEmpty()) {
        m_openFailure = PortOpenFailure::Absent({});
        return false;
    }

    m_port.setPortName(target);
    if (!apply(m_settings) || !m_port.setFlowControl(FlowFor(m_handshaking))) {
        m_port.clearError();
        return false;
    }
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_openFailure = OpenFailureOf(m_port, target);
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
    m_onTimeEcho = false;
    if (!portOpen())
        return false;
    if (m_port.write(data) != data.size())
        return false;
    m_port.flush();
    return portOpen();
}

bool QtSerialPort::echoOnTime(char c)
{
    if (!m_onTimeEcho || m_port.write(&c, 1) != 1)
        return false;
    m_port.flush();
    return true;
}

void QtSerialPort::drain()
{
    // Held back while the engine lags: QSerialPort's bounded buffer, then
    // the device, keep the rest.
    if (!portOpen() || !m_framer.rule() || m_texts.size() >= kOnTimeTextsHeld)
        return;
    const QByteArray chunk = m_port.readAll();
    if (chunk.isEmpty())
        return;
    m_framer.feed(chunk, ReadClocks(), [this](char c) { return echoOnTime(c); });
    while (std::optional<OnTimeText> text = m_framer.take())
        m_texts.push_back(std::move(*text));
}

bool QtSerialPort::setOnTimeRule(const OnTimeRule *rule, bool echo)
{
    if (!portOpen())
        return !echo;
    m_port.readAll();
    m_texts.clear();
    m_framer.setRule(rule);
    m_onTimeEcho = rule && echo;
    return true;
}

std::optional<OnTimeText> QtSerialPort::takeOnTimeText()
{
    if (m_texts.empty())
        return std::nullopt;
    OnTimeText text = std::move(m_texts.front());
    m_texts.pop_front();
    if (m_framer.rule())
        drain(); // what waited while the held texts were full
    return text;
}

std::optional<QByteArray> QtSerialPort::input()
{
    if (!portOpen())
        return std::nullopt;
    if (m_framer.rule())
        return QByteArray();
    const QByteArray data = m_inputLen > 0 ? m_port.read(m_inputLen) : m_port.readAll();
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
    if (m_framer.rule())
        return 0;
    return int(qMin<qint64>(m_port.bytesAvailable(), std::numeric_limits<int>::max()));
}

bool QtSerialPort::clearInBuffer()
{
    if (!portOpen())
        return false;
    m_port.readAll(); // what QSerialPort already holds
    m_framer.clear();
    m_texts.clear();
    const bool cleared = m_port.clear(QSerialPort::Input);
    m_port.clearError();
    return cleared;
}

bool QtSerialPort::setHandshaking(Handshaking mode)
{
    if (mode < HandshakeNone || mode > kLastHandshaking)
        return false;
    if (portOpen() && !m_port.setFlowControl(FlowFor(mode))) {
        m_port.clearError();
        return false;
    }
    m_handshaking = mode;
    return true;
}

} // namespace tocksmith
