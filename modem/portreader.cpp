#include "portreader.h"

#include "systemclocks.h"
#include "ttyline.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tocksmith {

namespace {

// One read: more than a second of input at the fastest modem speeds.
constexpr qsizetype kReadChunkBytes = 4096;

// What a terminal whose device was unplugged, or a pseudo-terminal whose
// other end closed, answers to a write.
bool MeansDeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

} // namespace

PortReader::PortReader(int fd, Notices notices)
    : m_fd(fd),
      m_notices(std::move(notices))
{
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        return;
    // Signals stay the main thread's (Ctrl-C ends its wait): the thread
    // starts with all of them blocked.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    m_thread = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

PortReader::~PortReader()
{
    m_stopping = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void PortReader::wake()
{
    const std::uint64_t one = 1;
    if (m_wakeFd >= 0) [[maybe_unused]]
        const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void PortReader::run()
{
    for (;;) {
        bool paused = false;
        {
            const std::lock_guard lock(m_inboxLock);
            paused = m_paused = m_inbox.room() == 0;
        }
        // While paused the device is still watched, for its hang-up.
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_fd, short(paused ? 0 : POLLIN), 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (m_stopping)
            return;
        const short ready = fds[1].revents;
        if (ready & POLLIN) {
            if (!readOnce())
                break;
            continue;
        }
        if (ready & (POLLHUP | POLLERR | POLLNVAL))
            break;
    }
    if (!m_stopping && m_notices.deviceGone)
        m_notices.deviceGone();
}

bool PortReader::readOnce()
{
    char buffer[kReadChunkBytes];
    bool arrived = false;
    {
        const std::lock_guard lock(m_inboxLock);
        const qsizetype room = qMin(m_inbox.room(), kReadChunkBytes);
        if (room == 0)
            return true;
        const ssize_t n = ::read(m_fd, buffer, size_t(room));
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        if (n == 0)
            return false; // a hung-up terminal reads as the end of a file
        const Stamp arrival = ReadClocks();
        const QByteArrayView chunk(buffer, n);

        arrived = m_inbox.take(chunk, arrival,
                               [this](char c) { return echoLocked(QByteArrayView(&c, 1), m_ruleEcho); });
    }
    if (arrived && m_notices.inputArrived)
        m_notices.inputArrived();
    return true;
}

bool PortReader::echoLocked(QByteArrayView bytes, const std::atomic<bool> &enabled)
{
    if (!enabled)
        return false;
    const std::lock_guard lock(m_writing);
    if (!enabled)
        return false;
    // One attempt: a device with no room for a byte or two is stalled, and
    // the reader must not stall with it.
    const ssize_t n = ::write(m_fd, bytes.data(), size_t(bytes.size()));
    return n == bytes.size();
}

bool PortReader::writeAll(QByteArrayView data)
{
    const MonoTime deadline = ReadElapsed() + kOutputStallLimit;
    while (!data.isEmpty()) {
        const ssize_t n = ::write(m_fd, data.data(), size_t(data.size()));
        if (n > 0) {
            data = data.sliced(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            if (MeansDeviceGone(errno))
                m_writeFoundGone = true;
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ReadElapsed());
        if (left.count() <= 0)
            return false;
        pollfd fd{m_fd, POLLOUT, 0};
        if (::poll(&fd, 1, int(left.count())) < 0 && errno != EINTR)
            return false;
        if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            m_writeFoundGone = true;
            return false;
        }
    }
    return true;
}

bool PortReader::write(QByteArrayView data)
{
    const std::lock_guard lock(m_writing);
    m_ruleEcho = false;
    return writeAll(data);
}

QByteArray PortReader::takeInput(qsizetype max)
{
    const std::lock_guard lock(m_inboxLock);
    QByteArray data = m_inbox.takeInput(max);
    if (m_paused && !data.isEmpty())
        wake();
    return data;
}

qsizetype PortReader::inputCount() const
{
    const std::lock_guard lock(m_inboxLock);
    return m_inbox.inputCount();
}

void PortReader::discardInput()
{
    const std::lock_guard lock(m_inboxLock);
    DiscardTtyInput(m_fd);
    m_inbox.clear();
    if (m_paused)
        wake();
}

void PortReader::setRule(const OnTimeRule *rule, bool echo)
{
    const std::lock_guard lock(m_inboxLock);
    m_inbox.setRule(rule);
    {
        const std::lock_guard writing(m_writing);
        m_ruleEcho = rule && echo;
    }
    if (m_paused)
        wake();
}

std::optional<OnTimeText> PortReader::takeText()
{
    const std::lock_guard lock(m_inboxLock);
    std::optional<OnTimeText> text = m_inbox.takeText();
    if (text && m_paused)
        wake();
    return text;
}

} // namespace tocksmith
