// One direction of the telephone line: bytes put in come out after the line
// delay, give or take a random jitter, in the order they went in. Each chunk
// put in (a time-code line, a marker, one read from the far end) travels as
// one piece with its own jitter; a chunk never overtakes the one before it,
// so jitter can only hold a chunk back behind its predecessor.
//
// The line sleeps on one CLOCK_MONOTONIC timer aimed at the chunk due first;
// a line without delay and jitter hands each chunk on at once.
#pragma once

#include "eventloop.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>

namespace tocksmith::sim {

struct LinePacket {
    std::string bytes;
    Nanos sentAt{0};                               // CLOCK_MONOTONIC
    std::optional<std::chrono::sys_seconds> marks; // an on-time marker: the second it marks
    bool earlierLine = false;                      // noise's copy of an earlier second's line, marker and all
};

class DelayLine {
public:
    using Deliver = std::function<void(const LinePacket &)>;

    DelayLine(EventLoop &loop, std::mt19937 &random, Deliver deliver);
    DelayLine(const DelayLine &) = delete;
    DelayLine &operator=(const DelayLine &) = delete;

    // delay >= jitter >= 0
    void configure(Nanos delay, Nanos jitter);
    // Stamps sentAt with the present moment and returns it.
    Nanos send(LinePacket packet);
    // The call is over: what is still on the line is lost.
    void clear();
    std::size_t inFlight() const { return m_queue.size(); }

private:
    struct Entry {
        LinePacket packet;
        Nanos due;
    };
    void due();
    void aim();

    std::mt19937 &m_random;
    Deliver m_deliver;
    Timer m_timer;
    Nanos m_delay{0};
    Nanos m_jitter{0};
    Nanos m_lastDue{0};
    std::deque<Entry> m_queue;
};

} // namespace tocksmith::sim
