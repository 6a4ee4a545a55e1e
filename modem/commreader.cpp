#include "commreader.h"

#include "commline.h"

namespace tocksmith {

namespace {

// One read of what waits: more than a second of input at the fastest modem
// speeds.
constexpr qsizetype kReadChunkBytes = 4096;

} // namespace

CommReader::CommReader(Win32Comm &comm, Notices notices, StampSource stamp)
    : m_comm(comm),
      m_notices(std::move(notices)),
      m_stamp(std::move(stamp))
{
    m_thread = std::thread([this] { run(); });
}

CommReader::~CommReader()
{
    {
        const std::lock_guard gate(m_gate);
        m_stopping = true;
        if (m_inRead)
            m_comm.cancelRead();
    }
    m_gateChanged.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CommReader::run()
{
    while (standAside()) {
        if (!readOnce())
            break;
    }
    bool gone = false;
    {
        const std::lock_guard gate(m_gate);
        gone = !m_stopping;
        m_asleep = true; // ended: no claim waits for it
    }
    m_gateChanged.notify_all();
    if (gone && m_notices.deviceGone)
        m_notices.deviceGone();
}

bool CommReader::standAside()
{
    std::unique_lock gate(m_gate);
    if (m_claims > 0 && !m_stopping) {
        m_asleep = true;
        m_gateChanged.notify_all();
        m_gateChanged.wait(gate, [this] { return m_claims == 0 || m_stopping; });
        m_asleep = false;
    }
    return !m_stopping;
}

bool CommReader::readOnce()
{
    if (room() == 0) {
        // Full: the rest waits in the device until the main thread takes
        // some, and the device is asked now and then whether it is there.
        {
            std::unique_lock gate(m_gate);
            m_gateChanged.wait_for(gate, kCommReadWait,
                                   [this] { return m_roomFreed || m_claims > 0 || m_stopping; });
            m_roomFreed = false;
            if (m_claims > 0 || m_stopping)
                return true;
        }
        return m_comm.queuedInput().has_value();
    }

    {
        const std::lock_guard gate(m_gate);
        if (m_claims > 0 || m_stopping)
            return true;
        m_inRead = true;
    }
    const MonoTime readStart = m_stamp().elapsed;
    char byte = 0;
    const CommIo first = m_comm.read(&byte, 1);
    const Stamp arrival = m_stamp();
    {
        const std::lock_guard gate(m_gate);
        m_inRead = false;
    }
    if (first.status == CommIoStatus::Failed)
        return false;
    if (first.status == CommIoStatus::Cancelled)
        return true; // the main thread wants the device
    if (first.bytes == 0) {
        // Quiet for kCommReadWait: a device that went away shows here (a
        // vanished pseudo-terminal under wine reads empty). A driver that
        // returns at once without waiting is waited for here, so that a
        // quiet line never spins.
        if (!m_comm.queuedInput())
            return false;
        const MonoTime early = kCommReadWait - (arrival.elapsed - readStart);
        if (early > MonoTime(0)) {
            std::unique_lock gate(m_gate);
            m_gateChanged.wait_for(gate, early, [this] { return m_claims > 0 || m_stopping; });
        }
        return true;
    }

    bool arrived = take(QByteArrayView(&byte, 1), arrival);
    // What came with it is in the device already: read at once, and stamped
    // when that read returns.
    const std::optional<qsizetype> queued = m_comm.queuedInput();
    bool there = queued.has_value();
    const qsizetype want = there ? qMin(qMin(*queued, room()), kReadChunkBytes) : 0;
    if (want > 0) {
        char buffer[kReadChunkBytes];
        const CommIo rest = m_comm.read(buffer, want);
        const Stamp restArrival = m_stamp();
        if (rest.status == CommIoStatus::Failed)
            there = false;
        else if (rest.bytes > 0)
            arrived = take(QByteArrayView(buffer, rest.bytes), restArrival) || arrived;
    }
    if (arrived && m_notices.inputArrived)
        m_notices.inputArrived();
    return there;
}

bool CommReader::take(QByteArrayView chunk, const Stamp &arrival)
{
    const std::lock_guard inbox(m_inboxLock);
    return m_inbox.take(chunk, arrival, [this](char c) { return echoLocked(c); });
}

qsizetype CommReader::room() const
{
    const std::lock_guard inbox(m_inboxLock);
    return m_inbox.room();
}

bool CommReader::echoLocked(char c)
{
    if (!m_ruleEcho)
        return false;
    const std::lock_guard writing(m_writing);
    if (!m_ruleEcho)
        return false;
    const CommIo io = m_comm.write(&c, 1);
    return io.status == CommIoStatus::Done && io.bytes == 1;
}

void CommReader::claimDevice(bool wait)
{
    std::unique_lock gate(m_gate);
    ++m_claims;
    if (m_inRead)
        m_comm.cancelRead();
    m_gateChanged.notify_all();
    if (wait)
        m_gateChanged.wait(gate, [this] { return m_asleep; });
}

void CommReader::releaseDevice()
{
    {
        const std::lock_guard gate(m_gate);
        --m_claims;
    }
    m_gateChanged.notify_all();
}

void CommReader::roomFreed()
{
    {
        const std::lock_guard gate(m_gate);
        m_roomFreed = true;
    }
    m_gateChanged.notify_all();
}

bool CommReader::write(QByteArrayView data)
{
    const std::lock_guard writing(m_writing);
    m_ruleEcho = false;
    // The thread stands aside so that the write does not wait for its read;
    // what it is doing with a read it has made goes on meanwhile.
    claimDevice(false);
    // A write that moves less than all has run into kCommWriteLimit.
    const CommIo io = data.isEmpty() ? CommIo{} : m_comm.write(data.data(), data.size());
    releaseDevice();
    return io.status == CommIoStatus::Done && io.bytes == data.size();
}

QByteArray CommReader::takeInput(qsizetype max)
{
    QByteArray data;
    {
        const std::lock_guard inbox(m_inboxLock);
        data = m_inbox.takeInput(max);
    }
    if (!data.isEmpty())
        roomFreed();
    return data;
}

qsizetype CommReader::inputCount() const
{
    const std::lock_guard inbox(m_inboxLock);
    return m_inbox.inputCount();
}

void CommReader::discardInput()
{
    claimDevice(true);
    {
        const std::lock_guard inbox(m_inboxLock);
        m_comm.purgeInput();
        m_inbox.clear();
    }
    releaseDevice();
}

void CommReader::setRule(const OnTimeRule *rule, bool echo)
{
    claimDevice(true);
    {
        const std::lock_guard inbox(m_inboxLock);
        m_inbox.setRule(rule);
        const std::lock_guard writing(m_writing);
        m_ruleEcho = rule && echo;
    }
    releaseDevice();
}

std::optional<OnTimeText> CommReader::takeText()
{
    std::optional<OnTimeText> text;
    {
        const std::lock_guard inbox(m_inboxLock);
        text = m_inbox.takeText();
    }
    if (!text)
        return std::nullopt;
    roomFreed();
    return text;
}

} // namespace tocksmith
