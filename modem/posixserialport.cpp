#include "posixserialport.h"

#include "portreader.h"
#include "ttyopenfailure.h"

#include <QFile>
#include <QMetaObject>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tocksmith {

PosixSerialPort::PosixSerialPort(QObject *parent)
    : SerialPort(parent)
{
}

PosixSerialPort::~PosixSerialPort()
{
    closeNow();
}

void PosixSerialPort::postInputArrived()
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

void PosixSerialPort::postDeviceGone(quint64 opening)
{
    QMetaObject::invokeMethod(
        this,
        [this, opening] {
            if (opening != m_opening || m_fd < 0)
                return;
            closeAsVanished();
        },
        Qt::QueuedConnection);
}

void PosixSerialPort::closeAsVanished()
{
    closeNow();
    m_vanished = true;
    emit closedByError();
}

void PosixSerialPort::closeNow()
{
    ++m_opening;
    m_reader.reset();
    if (m_fd >= 0)
        ::close(m_fd); // and with it the lock
    m_fd = -1;
    m_inputNoticePosted = false;
}

bool PosixSerialPort::setSettings(const QString &settings)
{
    const std::optional<PortSettings> parsed = ParsePortSettings(settings);
    if (!parsed || !LineSettingsPossible(*parsed))
        return false;
    if (portOpen() && !ConfigureTtyLine(m_fd, *parsed, m_handshaking)) {
        ConfigureTtyLine(m_fd, m_settings, m_handshaking);
        return false;
    }
    m_settings = *parsed;
    m_settingsText = settings;
    return true;
}

bool PosixSerialPort::setCommPort(int number)
{
    if (portOpen() || number < 1 || number > 9)
        return false;
    m_commPort = number;
    return true;
}

bool PosixSerialPort::setPortOpen(bool open)
{
    if (!open) {
        closeNow();
        return true;
    }
    if (portOpen())
        return false;
    m_vanished = false;

    m_openFailure = {};
    const QString target = openTarget(m_commPort);
    if (target.isEmpty()) {
        // No device at all for this number (a device named on the command
        // line is port 1 alone): nothing to look at.
        m_openFailure = PortOpenFailure::Absent({});
        return false;
    }
    // Non-blocking, so that opening does not wait for the modem's carrier,
    // and the reader's read never blocks with its lock held.
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_openFailure = TtyOpenFailure(target, errno);
        return false;
    }
    const auto refuse = [this, fd, &target](int error) {
        ::close(fd);
        m_openFailure = TtyOpenFailure(target, error);
        return false;
    };
    if (!::isatty(fd))
        return refuse(ENOTTY);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return refuse(errno);
    ::ioctl(fd, TIOCEXCL);
    if (!ConfigureTtyLine(fd, m_settings, m_handshaking))
        return refuse(errno ? errno : EINVAL);
    RaiseModemLines(fd);

    const quint64 opening = ++m_opening;
    PortReader::Notices notices;
    notices.inputArrived = [this] { postInputArrived(); };
    notices.deviceGone = [this, opening] { postDeviceGone(opening); };
    auto reader = std::make_unique<PortReader>(fd, std::move(notices));
    if (!reader->running())
        return refuse(EAGAIN);
    m_fd = fd;
    m_reader = std::move(reader);
    return true;
}

bool PosixSerialPort::output(const QByteArray &data)
{
    if (!portOpen())
        return false;
    if (m_reader->write(data))
        return true;
    if (m_reader->writeFoundDeviceGone())
        closeAsVanished();
    return false;
}

std::optional<QByteArray> PosixSerialPort::input()
{
    if (!portOpen())
        return std::nullopt;
    return m_reader->takeInput(m_inputLen);
}

bool PosixSerialPort::setInputLen(int length)
{
    if (length < 0)
        return false;
    m_inputLen = length;
    return true;
}

std::optional<int> PosixSerialPort::inBufferCount() const
{
    if (!portOpen())
        return std::nullopt;
    return int(qMin<qsizetype>(m_reader->inputCount(), std::numeric_limits<int>::max()));
}

bool PosixSerialPort::clearInBuffer()
{
    if (!portOpen())
        return false;
    m_reader->discardInput();
    return true;
}

bool PosixSerialPort::setHandshaking(Handshaking mode)
{
    if (mode < HandshakeNone || mode > kLastHandshaking)
        return false;
    if (portOpen() && !ConfigureTtyLine(m_fd, m_settings, mode)) {
        ConfigureTtyLine(m_fd, m_settings, m_handshaking);
        return false;
    }
    m_handshaking = mode;
    return true;
}

bool PosixSerialPort::setOnTimeRule(const OnTimeRule *rule, bool echo)
{
    // Closing ends the rule, so that a port never holds one its owner has
    // since dropped; a closed port frames nothing and cannot echo.
    if (!portOpen())
        return !echo;
    m_reader->setRule(rule, echo);
    return true;
}

std::optional<OnTimeText> PosixSerialPort::takeOnTimeText()
{
    return portOpen() ? m_reader->takeText() : std::nullopt;
}

QString PosixSerialPort::deviceName() const
{
    const QString device = deviceFor(m_commPort);
    return device.isEmpty() ? SerialPort::deviceName() : device;
}

} // namespace tocksmith
