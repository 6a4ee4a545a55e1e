#include "delayline.h"

#include <algorithm>

namespace tocksmith::sim {

DelayLine::DelayLine(EventLoop &loop, std::mt19937 &random, Deliver deliver)
    : m_random(random),
      m_deliver(std::move(deliver)),
      m_timer(loop, CLOCK_MONOTONIC, [this] { due(); })
{
}

void DelayLine::configure(Nanos delay, Nanos jitter)
{
    m_delay = std::max(delay, Nanos(0));
    m_jitter = std::clamp(jitter, Nanos(0), m_delay);
}

Nanos DelayLine::send(LinePacket packet)
{
    const Nanos sentAt = ClockNow(CLOCK_MONOTONIC);
    packet.sentAt = sentAt;
    if (m_delay.count() == 0 && m_queue.empty()) {
        m_deliver(packet);
        return sentAt;
    }
    Nanos spread{0};
    if (m_jitter.count() > 0) {
        std::uniform_int_distribution<Nanos::rep> jitter(-m_jitter.count(), m_jitter.count());
        spread = Nanos(jitter(m_random));
    }
    // Never before the chunk ahead of it: the line keeps the byte order.
    const Nanos due = std::max(packet.sentAt + m_delay + spread, m_lastDue);
    m_lastDue = due;
    m_queue.push_back(Entry{std::move(packet), due});
    if (m_queue.size() == 1)
        aim();
    return sentAt;
}

void DelayLine::clear()
{
    m_queue.clear();
    m_lastDue = Nanos(0);
    m_timer.stop();
}

void DelayLine::due()
{
    const Nanos now = ClockNow(CLOCK_MONOTONIC);
    while (!m_queue.empty() && m_queue.front().due <= now) {
        const LinePacket packet = std::move(m_queue.front().packet);
        m_queue.pop_front();
        m_deliver(packet); // may clear() the line
    }
    aim();
}

void DelayLine::aim()
{
    if (m_queue.empty())
        m_timer.stop();
    else
        m_timer.startAt(m_queue.front().due);
}

} // namespace tocksmith::sim
