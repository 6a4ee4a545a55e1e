#include "windowsserialport.h"

#include "commline.h"
#include "systemclocks.h"

#include <QMetaObject>

#include <limits>

namespace tocksmith {

#ifdef Q_OS_WIN
WindowsSerialPort::WindowsSerialPort(QObject *parent)
    : WindowsSerialPort(MakeSystemWin32Comm(), ReadClocks, parent)
{
}
#endif

WindowsSerialPort::WindowsSerialPort(std::unique_ptr<Win32Comm> comm, CommReader::StampSource stamp,
                                     QObject *parent)
    : SerialPort(parent),
      m_comm(std::move(comm)),
      m_stamp(std::move(stamp))
{
}

WindowsSerialPort::~WindowsSerialPort()
{
    closeNow();
}

void WindowsSerialPort::postInputArrived()
{
    // One notice at a time: the main thread takes all that came when it
    // handles it.
    if (m_inputNoticePosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_inputNoticePosted = false;
            emit readyRead();
        },
        Qt::QueuedConnection);
}

void WindowsSerialPort::postDeviceGone(quint64 opening)
{
    QMetaObject::invokeMethod(
        this,
        [this, opening] {
            if (opening != m_opening || !portOpen())
                return;
            closeNow();
            m_vanished = true;
            emit closedByError();
        },
        Qt::QueuedConnection);
}

void WindowsSerialPort::closeNow()
{
    ++m_opening;
    m_reader.reset();
    m_comm->close();
    m_inputNoticePosted = false;
}

bool WindowsSerialPort::applyLine(const PortSettings &settings, Handshaking handshaking)
{
    const std::optional<CommDcb> dcb = CommDcbFor(settings, handshaking);
    return dcb && m_comm->setState(*dcb);
}

bool WindowsSerialPort::setSettings(const QString &settings)
{
    const std::optional<PortSettings> parsed = ParsePortSettings(settings);
    if (!parsed || !CommDcbFor(*parsed, m_handshaking))
        return false;
    if (portOpen() && !applyLine(*parsed, m_handshaking)) {
        applyLine(m_settings, m_handshaking);
        return false;
    }
    m_settings = *parsed;
    m_settingsText = settings;
    return true;
}

bool WindowsSerialPort::setCommPort(int number)
{
    if (portOpen() || number < 1 || number > 9)
        return false;
    m_commPort = number;
    return true;
}

bool WindowsSerialPort::setPortOpen(bool open)
{
    if (!open) {
        closeNow();
        return true;
    }
    if (portOpen())
        return false;
    m_vanished = false;

    const QString target = openTarget(m_commPort);
    if (target.isEmpty() || !m_comm->open(CommDevicePath(target)))
        return false;
    const auto refuse = [this] {
        m_comm->close();
        return false;
    };
    if (!applyLine(m_settings, m_handshaking) || !m_comm->setTimeouts(PortCommTimeouts()))
        return refuse();
    // With hardware flow control the driver drives RTS itself.
    const bool rtsByHand = m_handshaking != HandshakeRtsCts && m_handshaking != HandshakeRtsCtsXonXoff;
    const bool dtr = m_comm->raiseDtr();
    const bool rts = !rtsByHand || m_comm->raiseRts();
    m_modemLinesRaised = dtr && rts;

    const quint64 opening = ++m_opening;
    CommReader::Notices notices;
    notices.inputArrived = [this] { postInputArrived(); };
    notices.deviceGone = [this, opening] { postDeviceGone(opening); };
    auto reader = std::make_unique<CommReader>(*m_comm, std::move(notices), m_stamp);
    if (!reader->running())
        return refuse();
    m_reader = std::move(reader);
    return true;
}

bool WindowsSerialPort::output(const QByteArray &data)
{
    if (!portOpen())
        return false;
    return m_reader->write(data);
}

std::optional<QByteArray> WindowsSerialPort::input()
{
    if (!portOpen())
        return std::nullopt;
    return m_reader->takeInput(m_inputLen);
}

bool WindowsSerialPort::setInputLen(int length)
{
    if (length < 0)
        return false;
    m_inputLen = length;
    return true;
}

std::optional<int> WindowsSerialPort::inBufferCount() const
{
    if (!portOpen())
        return std::nullopt;
    return int(qMin<qsizetype>(m_reader->inputCount(), std::numeric_limits<int>::max()));
}

bool WindowsSerialPort::clearInBuffer()
{
    if (!portOpen())
        return false;
    m_reader->discardInput();
    return true;
}

bool WindowsSerialPort::setHandshaking(Handshaking mode)
{
    if (mode < HandshakeNone || mode > kLastHandshaking)
        return false;
    if (portOpen() && !applyLine(m_settings, mode)) {
        applyLine(m_settings, m_handshaking);
        return false;
    }
    m_handshaking = mode;
    return true;
}

bool WindowsSerialPort::setOnTimeRule(const OnTimeRule *rule, bool echo)
{
    // Closing ends the rule, so that a port never holds one its owner has
    // since dropped; a closed port frames nothing and cannot echo.
    if (!portOpen())
        return !echo;
    m_reader->setRule(rule, echo);
    return true;
}

std::optional<OnTimeText> WindowsSerialPort::takeOnTimeText()
{
    return portOpen() ? m_reader->takeText() : std::nullopt;
}

} // namespace tocksmith
