#include "readinbox.h"

namespace tocksmith {

qsizetype ReadInbox::room() const
{
    if (m_framer.rule())
        return m_texts.size() >= kOnTimeTextsHeld ? 0 : m_limit;
    return qMax<qsizetype>(0, m_limit - m_input.size());
}

bool ReadInbox::take(QByteArrayView chunk, const Stamp &arrival, const std::function<bool(char)> &echo)
{
    if (!m_framer.rule()) {
        m_input += chunk;
        return true;
    }
    bool arrived = false;
    m_framer.feed(chunk, arrival, echo);
    while (std::optional<OnTimeText> text = m_framer.take()) {
        m_texts.push_back(std::move(*text));
        arrived = true;
    }
    return arrived;
}

QByteArray ReadInbox::takeInput(qsizetype max)
{
    const qsizetype n = max > 0 ? qMin(max, m_input.size()) : m_input.size();
    QByteArray data = m_input.left(n);
    m_input.remove(0, n);
    return data;
}

std::optional<OnTimeText> ReadInbox::takeText()
{
    if (m_texts.empty())
        return std::nullopt;
    OnTimeText text = std::move(m_texts.front());
    m_texts.pop_front();
    return text;
}

void ReadInbox::setRule(const OnTimeRule *rule)
{
    m_framer.setRule(rule);
    m_texts.clear();
    m_input.clear();
}

void ReadInbox::clear()
{
    m_input.clear();
    m_framer.clear();
    m_texts.clear();
}

} // namespace tocksmith
