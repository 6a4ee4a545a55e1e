/*
 * Plays queued chunks out a character at a time: take() queues one and aims a timer, due() hands
 * on the bytes now complete and aims again. Queued bytes leave through handOn(), whose callback
 * may call clear(); a changed generation then makes the caller stop.
 */
#include "characterpacer.h"

namespace tocksmith::sim {

CharacterPacer::CharacterPacer(EventLoop &loop, Deliver deliver)
    : m_deliver(std::move(deliver)),
      m_timer(loop, CLOCK_MONOTONIC, [this] { due(); })
{
}

void CharacterPacer::take(const LinePacket &packet)
{
    const unsigned generation = m_generation;
    // What is still coming of the chunks before goes ahead of this one.
    while (!m_coming.empty()) {
        if (!handOn(m_coming.front().packet.bytes.size()) || generation != m_generation)
            return;
    }
    if (m_characterTime.count() <= 0 || packet.bytes.empty()) {
        m_deliver(packet);
        return;
    }
    m_coming.push_back(Coming{packet, ClockNow(CLOCK_MONOTONIC)});
    aim();
}

void CharacterPacer::clear()
{
    ++m_generation;
    m_coming.clear();
    m_timer.stop();
}

void CharacterPacer::due()
{
    const Nanos now = ClockNow(CLOCK_MONOTONIC);
    if (!m_coming.empty()) {
        const Coming &front = m_coming.front();
        // Counted from the first bit, so a late wake-up catches up: 25 ms in at 10 ms a character,
        // 2 bytes are due.
        const auto whole = std::size_t((now - front.firstBitAt) / m_characterTime);
        if (whole > front.handedOn && !handOn(std::min(whole, front.packet.bytes.size())))
            return;
    }
    aim();
}

bool CharacterPacer::handOn(std::size_t upTo)
{
    Coming &front = m_coming.front();
    LinePacket piece;
    piece.bytes = front.packet.bytes.substr(front.handedOn, upTo - front.handedOn);
    if (front.handedOn == 0) {
        piece.sentAt = front.packet.sentAt;
        piece.marks = front.packet.marks;
        piece.earlierLine = front.packet.earlierLine;
    }
    // The queue is updated before delivering, as the callback may empty it and leave front
    // dangling.
    front.handedOn = upTo;
    if (front.handedOn >= front.packet.bytes.size())
        m_coming.pop_front();
    const unsigned generation = m_generation;
    m_deliver(piece); // may clear() the line
    return generation == m_generation;
}

void CharacterPacer::aim()
{
    if (m_coming.empty()) {
        m_timer.stop();
        return;
    }
    const Coming &front = m_coming.front();
    // An absolute time, so lateness doesn't add up: after 2 bytes, the third is due 3 character
    // times from the first bit.
    m_timer.startAt(front.firstBitAt + Nanos(m_characterTime * (front.handedOn + 1)));
}

} // namespace tocksmith::sim
