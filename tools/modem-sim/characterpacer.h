// The far end of one direction of the line, where each character takes its
// own time: ten bit times at the connection's speed (a start bit, eight data
// bits, a stop bit). A receiver has a byte only once its stop bit is in, so
// each byte of a chunk that reached the far end is handed on no earlier than
// its last bit: the first one character time after the chunk's first bit
// arrived, the next one later, and so on.
//
// Each chunk is timed from its own arrival. A chunk that arrives while the
// one before is still coming hands that one's remaining bytes on at once,
// ahead of its own: the service never sends so, but noise that sends a line
// again may, and the on-time character must keep its own time whatever came
// before it. A chunk's marks and flags go with its first byte; a chunk
// without bytes (a marker the line lost) is handed on at once.
//
// Without a character time every chunk is handed on whole, at once.
#pragma once

#include "delayline.h"
#include "eventloop.h"

#include <deque>
#include <functional>

namespace tocksmith::sim {

class CharacterPacer {
public:
    using Deliver = std::function<void(const LinePacket &)>;

    CharacterPacer(EventLoop &loop, Deliver deliver);
    CharacterPacer(const CharacterPacer &) = delete;
    CharacterPacer &operator=(const CharacterPacer &) = delete;

    // 0: no pacing.
    void setCharacterTime(Nanos characterTime) { m_characterTime = characterTime; }
    Nanos characterTime() const { return m_characterTime; }
    // The chunk's first bit reached the far end now.
    void take(const LinePacket &packet);
    // The call is over: what is still coming is lost.
    void clear();

private:
    struct Coming {
        LinePacket packet;
        Nanos firstBitAt;
        std::size_t handedOn = 0;
    };
    void due();
    // Hands bytes up to `upTo` of the front chunk on; false when the
    // delivery cleared the line.
    bool handOn(std::size_t upTo);
    void aim();

    Deliver m_deliver;
    Timer m_timer;
    Nanos m_characterTime{0};
    std::deque<Coming> m_coming;
    unsigned m_generation = 0; // counts clear(), which a delivery may call
};

} // namespace tocksmith::sim
