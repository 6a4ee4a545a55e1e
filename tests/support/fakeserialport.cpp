#include "fakeserialport.h"

namespace tocksmith::test {

FakeSerialPort::FakeSerialPort(ScriptedTime &time)
    : m_time(time)
{
}

void FakeSerialPort::note(const QString &event)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_time.monotonic()).count();
    log << QString::number(ms) + QLatin1Char(' ') + event;
}

bool FakeSerialPort::setSettings(const QString &settings)
{
    if (!acceptSettings(settings))
        return false;
    m_settings = settings;
    note(QStringLiteral("settings ") + settings);
    return true;
}

bool FakeSerialPort::setCommPort(int number)
{
    if (m_open || number < 1 || number > 9)
        return false;
    m_commPort = number;
    return true;
}

bool FakeSerialPort::setPortOpen(bool open)
{
    if (!open) {
        const bool wasOpen = m_open;
        if (wasOpen)
            note(QStringLiteral("close"));
        m_open = false;
        m_inBuffer.clear();
        m_framer.clear();
        if (wasOpen && onOpenChanged)
            onOpenChanged(m_commPort, false);
        return true;
    }
    m_openFailure = {};
    if (m_open)
        return false;
    m_vanished = false;
    if (!openablePorts.count(m_commPort)) {
        const auto scripted = openFailures.find(m_commPort);
        m_openFailure = scripted != openFailures.end()
            ? scripted->second
            : PortOpenFailure::Absent(QStringLiteral("COM%1").arg(m_commPort));
        return false;
    }
    m_open = true;
    m_inBuffer.clear();
    m_framer.clear();
    note(QStringLiteral("open ") + QString::number(m_commPort));
    if (onOpenChanged)
        onOpenChanged(m_commPort, true);
    return true;
}

bool FakeSerialPort::output(const QByteArray &data)
{
    m_echoing = false; // as the real port: other output ends the echo
    return write(data);
}

bool FakeSerialPort::write(const QByteArray &data)
{
    if (!m_open)
        return false;
    written += data;
    note(QStringLiteral("out ") + QString::fromLatin1(data));
    if (onOutput)
        onOutput(m_commPort, data);
    return true;
}

std::optional<QByteArray> FakeSerialPort::input()
{
    if (!m_open || failInput)
        return std::nullopt;
    if (framing())
        return QByteArray(); // what arrives goes to the framer
    ++inputReads;
    QByteArray data;
    if (m_inputLen <= 0 || m_inputLen >= m_inBuffer.size()) {
        data.swap(m_inBuffer);
    } else {
        data = m_inBuffer.left(m_inputLen);
        m_inBuffer.remove(0, m_inputLen);
    }
    reads << data;
    return data;
}

bool FakeSerialPort::setInputLen(int length)
{
    if (length < 0)
        return false;
    m_inputLen = length;
    note(QStringLiteral("inputlen ") + QString::number(length));
    return true;
}

std::optional<int> FakeSerialPort::inBufferCount() const
{
    if (!m_open || failInput)
        return std::nullopt;
    return framing() ? 0 : int(m_inBuffer.size());
}

bool FakeSerialPort::clearInBuffer()
{
    if (!m_open)
        return false;
    m_inBuffer.clear();
    m_framer.clear();
    note(QStringLiteral("clear"));
    return true;
}

bool FakeSerialPort::setHandshaking(Handshaking mode)
{
    if (mode < HandshakeNone || mode > kLastHandshaking)
        return false;
    m_handshaking = mode;
    note(QStringLiteral("handshaking ") + QString::number(mode));
    return true;
}

bool FakeSerialPort::setOnTimeRule(const OnTimeRule *rule, bool echo)
{
    const bool was = m_echoing;
    m_echoing = rule && echo && echoCapable;
    // A rule set or removed starts the input afresh.
    if (rule || framing())
        m_inBuffer.clear();
    m_framer.setRule(rule);
    if (was != m_echoing)
        note(m_echoing ? QStringLiteral("echo on") : QStringLiteral("echo off"));
    return !echo || echoCapable;
}

std::optional<OnTimeText> FakeSerialPort::takeOnTimeText()
{
    if (!m_open)
        return std::nullopt;
    return m_framer.take();
}

void FakeSerialPort::receive(const QByteArray &data)
{
    if (!m_open)
        return;
    if (!framing()) {
        m_inBuffer += data;
        emit readyRead();
        return;
    }
    m_framer.feed(data, m_time.stamp(), [this](char c) {
        if (!m_echoing)
            return false;
        write(QByteArray(1, c));
        if (onEcho)
            onEcho(c);
        return true;
    });
    emit readyRead();
}

void FakeSerialPort::receiveAfter(MonoTime delay, const QByteArray &data)
{
    m_time.after(delay, [this, data] { receive(data); });
}

void FakeSerialPort::vanish()
{
    if (!m_open)
        return;
    m_open = false;
    m_vanished = true;
    m_inBuffer.clear();
    m_framer.clear();
    note(QStringLiteral("vanish"));
    if (onOpenChanged)
        onOpenChanged(m_commPort, false);
    emit closedByError();
}

} // namespace tocksmith::test
