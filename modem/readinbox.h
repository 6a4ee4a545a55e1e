// What a port's reader thread has read and the main thread has not taken
// yet: plain input while no on-time rule is in force, else the framed
// seconds. Both readers (portreader.h on Linux, commreader.h on Windows)
// keep one under a lock of their own, which every call here needs held; the
// framing's echo runs under it, as the rule's judge does.
#pragma once

#include "ontimeframer.h"

#include <QByteArray>
#include <deque>
#include <functional>
#include <optional>

namespace tocksmith {

class ReadInbox {
public:
    // At most `limit` bytes of input wait (or kOnTimeTextsHeld seconds);
    // beyond that the reader leaves the rest in the device.
    explicit ReadInbox(qsizetype limit)
        : m_limit(limit)
    {
    }

    // How much the next read may bring; 0: full.
    qsizetype room() const;
    // One read's bytes, kept or framed (echoing through `echo`); whether
    // anything arrived for the main thread.
    bool take(QByteArrayView chunk, const Stamp &arrival, const std::function<bool(char)> &echo);

    // Up to `max` bytes of input (0: all), and how many wait.
    QByteArray takeInput(qsizetype max);
    qsizetype inputCount() const { return m_input.size(); }
    std::optional<OnTimeText> takeText();

    // A new rule, or none: what was read and not taken goes.
    void setRule(const OnTimeRule *rule);
    void clear();

private:
    const qsizetype m_limit;
    QByteArray m_input;
    OnTimeFramer m_framer;
    std::deque<OnTimeText> m_texts;
};

} // namespace tocksmith
