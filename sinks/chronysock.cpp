#include "chronysock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tocksmith {

namespace {

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Errors of a connected datagram socket whose peer has closed.
bool PeerGone(int error)
{
    return error == ECONNREFUSED || error == ENOTCONN || error == ECONNRESET || error == EPIPE
        || error == ENOENT;
}

QString ConnectError(const QString &path, int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("No chrony socket at %1: is chronyd running with \"refclock SOCK %1\"?")
            .arg(path);
    case ENOTSOCK:
        return QStringLiteral("%1 is not a socket: give the path of chronyd's refclock SOCK").arg(path);
    case ECONNREFUSED:
        return QStringLiteral("chronyd refused the connection on %1: is it still running?").arg(path);
    case EACCES:
    case EPERM:
        return QStringLiteral("No permission to write to the chrony socket %1: %2").arg(path, Reason(error));
    case ENAMETOOLONG: return QStringLiteral("The chrony socket path %1 is too long").arg(path);
    default: return QStringLiteral("Cannot connect to the chrony socket %1: %2").arg(path, Reason(error));
    }
}

} // namespace

Leap LeapFromNistFlag(QChar flag)
{
    if (flag == u'1')
        return LeapInsertSecond;
    if (flag == u'2')
        return LeapDeleteSecond;
    return LeapNone;
}

ChronySockDatagram ChronySockDatagramFor(const ChronySample &sample)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(sample.systemTime.time_since_epoch());
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    ChronySockDatagram datagram{};
    datagram.tv.tv_sec = time_t(wholeSeconds.count());
    datagram.tv.tv_usec = suseconds_t((sinceEpoch - wholeSeconds).count());
    datagram.offset = sample.offsetSeconds;
    datagram.pulse = 0;
    datagram.leap = sample.leap;
    datagram.magic = kChronySockMagic;
    return datagram;
}

ChronySample ChronySampleFor(const TimeSample &sample)
{
    ChronySample out;
    out.systemTime = std::chrono::time_point_cast<std::chrono::system_clock::duration>(sample.systemAtMarker);
    out.offsetSeconds = sample.offsetSeconds();
    out.leap = sample.leap;
    return out;
}

ChronySockSink::ChronySockSink(QString path, int samplesPerCall)
    : m_path(std::move(path)),
      m_samplesPerCall(samplesPerCall)
{
}

QString ChronySockSink::takeSample(const TimeSample &sample)
{
    return send(ChronySampleFor(sample)) ? QString() : m_error;
}

ChronySockSink::~ChronySockSink()
{
    close();
}

bool ChronySockSink::open()
{
    close();
    return connectSocket();
}

void ChronySockSink::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ChronySockSink::connectSocket()
{
    m_error.clear();
    const QByteArray native = QFile::encodeName(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || native.size() >= qsizetype(sizeof address.sun_path)) {
        m_error = ConnectError(m_path, native.isEmpty() ? ENOENT : ENAMETOOLONG);
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    // A regular file or a folder at the path would only be "refused" by
    // connect(); say what it is instead.
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        m_error = ConnectError(m_path, errno);
        return false;
    }
    if (!S_ISSOCK(info.st_mode)) {
        m_error = ConnectError(m_path, ENOTSOCK);
        return false;
    }

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = ConnectError(m_path, errno);
        return false;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        m_error = ConnectError(m_path, errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool ChronySockSink::sendDatagram(const ChronySockDatagram &datagram, int &error)
{
    ssize_t sent;
    do {
        sent = ::send(m_fd, &datagram, sizeof datagram, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    error = sent < 0 ? errno : 0;
    return sent == ssize_t(sizeof datagram);
}

bool ChronySockSink::send(const ChronySample &sample)
{
    const ChronySockDatagram datagram = ChronySockDatagramFor(sample);
    if (m_fd < 0 && !connectSocket())
        return false;

    int error = 0;
    if (!sendDatagram(datagram, error) && PeerGone(error)) {
        // chronyd stopped, and may have started again on the same path: the
        // old connection leads nowhere, a new one may.
        close();
        if (!connectSocket()) {
            m_error = QStringLiteral("chronyd went away from %1 during the call: %2").arg(m_path, m_error);
            return false;
        }
        sendDatagram(datagram, error);
        if (error != 0 && PeerGone(error)) {
            close();
            m_error = QStringLiteral("chronyd went away from %1 during the call").arg(m_path);
            return false;
        }
    }
    if (error == EAGAIN || error == EWOULDBLOCK) {
        m_error =
            QStringLiteral("chronyd is not reading the chrony socket %1: a sample was dropped").arg(m_path);
        return false;
    }
    if (error != 0) {
        m_error = QStringLiteral("Cannot send to the chrony socket %1: %2").arg(m_path, Reason(error));
        return false;
    }
    m_error.clear();
    ++m_samplesSent;
    return true;
}

OpenedSink OpenChronySockSink(const QString &path, int samplesPerCall)
{
    auto sink = std::make_unique<ChronySockSink>(path, samplesPerCall);
    if (!sink->open())
        return {nullptr, sink->errorText()};
    return {std::move(sink), {}};
}

} // namespace tocksmith
