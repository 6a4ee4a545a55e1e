#include "fakewin32comm.h"

#include <optional>
#include <set>

namespace tocksmith::test {

struct FakeComDevice::State {
    mutable std::mutex lock;
    std::condition_variable changed;

    QString name = QStringLiteral("\\\\.\\COM1");
    bool inUse = false;
    std::set<quint32> refusedSpeeds;
    bool withoutModemLines = false;
    bool writesWaitForReads = false;
    bool readsCancellable = true;
    bool stalled = false;
    std::optional<std::chrono::milliseconds> readTimeOut;

    bool open = false;
    QString openedName;
    CommDcb dcb;
    CommTimeouts timeouts;
    int dtrRaised = 0;
    int rtsRaised = 0;
    int purges = 0;

    QByteArray queue;
    QByteArray written;
    bool gone = false;
    bool goneReadsEmpty = false;
    int readsUnderWay = 0;
    quint64 cancels = 0;
    int writesDuringRead = 0;
    int cancelledReads = 0;
};

class FakeWin32Comm final : public Win32Comm {
public:
    explicit FakeWin32Comm(std::shared_ptr<FakeComDevice::State> state)
        : m_state(std::move(state))
    {
    }
    ~FakeWin32Comm() override { close(); }

    bool open(const QString &device) override
    {
        const std::lock_guard lock(m_state->lock);
        if (m_state->open || m_state->inUse || m_state->gone || device != m_state->name)
            return false;
        m_state->open = true;
        m_state->openedName = device;
        return true;
    }

    void close() override
    {
        const std::lock_guard lock(m_state->lock);
        m_state->open = false;
    }

    bool setState(const CommDcb &dcb) override
    {
        const std::lock_guard lock(m_state->lock);
        if (!m_state->open || m_state->refusedSpeeds.count(dcb.baudRate))
            return false;
        m_state->dcb = dcb;
        return true;
    }

    bool setTimeouts(const CommTimeouts &timeouts) override
    {
        const std::lock_guard lock(m_state->lock);
        m_state->timeouts = timeouts;
        return m_state->open;
    }

    bool raiseDtr() override { return raise(m_state->dtrRaised); }
    bool raiseRts() override { return raise(m_state->rtsRaised); }

    CommIo read(char *buffer, qsizetype size) override
    {
        std::unique_lock lock(m_state->lock);
        if (!m_state->open || (m_state->gone && !m_state->goneReadsEmpty))
            return {CommIoStatus::Failed, 0};
        // As COMMTIMEOUTS with MAXDWORD, MAXDWORD and a constant: what is
        // there at once, else the first byte to come, else nothing.
        const auto deadline = std::chrono::steady_clock::now()
            + m_state->readTimeOut.value_or(std::chrono::milliseconds(m_state->timeouts.readTotalConstant));
        const quint64 cancels = m_state->cancels;
        ++m_state->readsUnderWay;
        m_state->changed.notify_all();
        m_state->changed.wait_until(lock, deadline, [&] {
            return !m_state->queue.isEmpty() || m_state->gone || m_state->cancels != cancels;
        });
        --m_state->readsUnderWay;
        m_state->changed.notify_all();
        if (m_state->gone)
            return {m_state->goneReadsEmpty ? CommIoStatus::Done : CommIoStatus::Failed, 0};
        if (m_state->queue.isEmpty() && m_state->cancels != cancels) {
            ++m_state->cancelledReads;
            return {CommIoStatus::Cancelled, 0};
        }
        const qsizetype n = qMin(size, m_state->queue.size());
        std::copy_n(m_state->queue.constData(), n, buffer);
        m_state->queue.remove(0, n);
        return {CommIoStatus::Done, n};
    }

    CommIo write(const char *data, qsizetype size) override
    {
        std::unique_lock lock(m_state->lock);
        if (m_state->readsUnderWay > 0)
            ++m_state->writesDuringRead;
        if (m_state->writesWaitForReads)
            m_state->changed.wait(lock, [&] { return m_state->readsUnderWay == 0; });
        if (!m_state->open || m_state->gone)
            return {CommIoStatus::Failed, 0};
        if (m_state->stalled)
            return {CommIoStatus::Done, 0};
        m_state->written.append(data, size);
        m_state->changed.notify_all();
        return {CommIoStatus::Done, size};
    }

    void cancelRead() override
    {
        const std::lock_guard lock(m_state->lock);
        if (m_state->readsCancellable && m_state->readsUnderWay > 0) {
            ++m_state->cancels;
            m_state->changed.notify_all();
        }
    }

    std::optional<qsizetype> queuedInput() override
    {
        const std::lock_guard lock(m_state->lock);
        if (!m_state->open || m_state->gone)
            return std::nullopt;
        return m_state->queue.size();
    }

    bool purgeInput() override
    {
        const std::lock_guard lock(m_state->lock);
        m_state->queue.clear();
        ++m_state->purges;
        return m_state->open;
    }

private:
    bool raise(int &count)
    {
        const std::lock_guard lock(m_state->lock);
        if (!m_state->open || m_state->withoutModemLines)
            return false;
        ++count;
        return true;
    }

    std::shared_ptr<FakeComDevice::State> m_state;
};

FakeComDevice::FakeComDevice()
    : m_state(std::make_shared<State>())
{
}

FakeComDevice::~FakeComDevice() = default;

std::unique_ptr<Win32Comm> FakeComDevice::comm()
{
    return std::make_unique<FakeWin32Comm>(m_state);
}

namespace {

template <class State, class T, class V>
void Set(State &state, T State::*field, V &&value)
{
    const std::lock_guard lock(state.lock);
    state.*field = std::forward<V>(value);
    state.changed.notify_all();
}

template <class State, class T>
T Get(const State &state, T State::*field)
{
    const std::lock_guard lock(state.lock);
    return state.*field;
}

} // namespace

void FakeComDevice::setName(const QString &name)
{
    Set(*m_state, &State::name, name);
}

void FakeComDevice::setInUse(bool inUse)
{
    Set(*m_state, &State::inUse, inUse);
}

void FakeComDevice::setWithoutModemLines(bool without)
{
    Set(*m_state, &State::withoutModemLines, without);
}

void FakeComDevice::setWritesWaitForReads(bool wait)
{
    Set(*m_state, &State::writesWaitForReads, wait);
}

void FakeComDevice::setReadsCancellable(bool cancellable)
{
    Set(*m_state, &State::readsCancellable, cancellable);
}

void FakeComDevice::setStalled(bool stalled)
{
    Set(*m_state, &State::stalled, stalled);
}

void FakeComDevice::setReadTimeOut(std::chrono::milliseconds wait)
{
    Set(*m_state, &State::readTimeOut, wait);
}

void FakeComDevice::refuseSpeed(quint32 speed)
{
    const std::lock_guard lock(m_state->lock);
    m_state->refusedSpeeds.insert(speed);
}

void FakeComDevice::arrive(const QByteArray &bytes)
{
    const std::lock_guard lock(m_state->lock);
    // A copy of its own, not one shared with the test's.
    m_state->queue.append(bytes.constData(), bytes.size());
    m_state->changed.notify_all();
}

void FakeComDevice::vanish(bool readsEmpty)
{
    const std::lock_guard lock(m_state->lock);
    m_state->gone = true;
    m_state->goneReadsEmpty = readsEmpty;
    m_state->changed.notify_all();
}

QByteArray FakeComDevice::takeWritten()
{
    const std::lock_guard lock(m_state->lock);
    return std::exchange(m_state->written, QByteArray());
}

QByteArray FakeComDevice::awaitWritten(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_state->lock);
    m_state->changed.wait_for(lock, limit, [&] { return !m_state->written.isEmpty(); });
    return std::exchange(m_state->written, QByteArray());
}

bool FakeComDevice::awaitReadUnderWay(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_state->lock);
    return m_state->changed.wait_for(lock, limit, [&] { return m_state->readsUnderWay > 0; });
}

bool FakeComDevice::isOpen() const
{
    return Get(*m_state, &State::open);
}

QString FakeComDevice::openedName() const
{
    return Get(*m_state, &State::openedName);
}

CommDcb FakeComDevice::dcb() const
{
    return Get(*m_state, &State::dcb);
}

CommTimeouts FakeComDevice::timeouts() const
{
    return Get(*m_state, &State::timeouts);
}

int FakeComDevice::dtrRaised() const
{
    return Get(*m_state, &State::dtrRaised);
}

int FakeComDevice::rtsRaised() const
{
    return Get(*m_state, &State::rtsRaised);
}

int FakeComDevice::purges() const
{
    return Get(*m_state, &State::purges);
}

int FakeComDevice::writesDuringRead() const
{
    return Get(*m_state, &State::writesDuringRead);
}

int FakeComDevice::cancelledReads() const
{
    return Get(*m_state, &State::cancelledReads);
}

qsizetype FakeComDevice::queued() const
{
    const std::lock_guard lock(m_state->lock);
    return m_state->queue.size();
}

} // namespace tocksmith::test
