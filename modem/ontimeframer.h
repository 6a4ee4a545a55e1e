// Splitting a time service's byte stream at its on-time bytes, in the read
// path. Every port adapter (the real ones and the tests' fake) frames through
// this one class, so that what a test proves about framing holds for the
// modem too.
//
// The rule sees each byte with the bytes before it, however the input was
// cut into reads: a line split across two reads is judged as one.
#pragma once

#include "serialport.h"

#include <deque>
#include <functional>

namespace tocksmith {

// Framed seconds an adapter holds for the engine at most, a minute of a
// service's lines; beyond it the adapter stops reading and the rest waits in
// the device.
inline constexpr std::size_t kOnTimeTextsHeld = 64;

class OnTimeFramer {
public:
    // Starts framing afresh with this rule (nullptr: none); what was read
    // and not taken is dropped.
    void setRule(const OnTimeRule *rule);
    const OnTimeRule *rule() const { return m_rule; }

    // Judges every byte of one read that arrived at `arrival`. Each echo
    // byte is handed to `echo` the moment its byte is judged (when `echo`
    // is set), before the rest of the read is looked at.
    void feed(QByteArrayView chunk, const Stamp &arrival, const std::function<bool(char)> &echo = {});

    bool hasText() const { return !m_texts.empty(); }
    std::optional<OnTimeText> take();
    // Drops the framed texts and the text under way; the rule stays.
    void clear();

private:
    const OnTimeRule *m_rule = nullptr;
    QByteArray m_seen; // the rule's context and the byte being judged
    QByteArray m_text; // read since the last on-time byte
    std::deque<OnTimeText> m_texts;
};

} // namespace tocksmith
