#include "ontimeframer.h"

namespace tocksmith {

void OnTimeFramer::setRule(const OnTimeRule *rule)
{
    m_rule = rule;
    clear();
}

void OnTimeFramer::clear()
{
    m_seen.clear();
    m_text.clear();
    m_texts.clear();
}

void OnTimeFramer::feed(QByteArrayView chunk, const Stamp &arrival, const std::function<bool(char)> &echo)
{
    if (!m_rule)
        return;
    const qsizetype keep = qsizetype(m_rule->contextBytes()) + 1;
    for (const char c : chunk) {
        // Compacted now and then rather than at every byte.
        if (m_seen.size() >= 4 * keep)
            m_seen.remove(0, m_seen.size() - (keep - 1));
        m_seen += c;
        m_text += c;
        const QByteArrayView seen = QByteArrayView(m_seen).last(qMin(keep, m_seen.size()));
        const OnTimeRule::Verdict verdict = m_rule->judge(seen);
        if (!verdict.onTime) {
            if (m_text.size() > 2 * kOnTimeTextCap)
                m_text.remove(0, m_text.size() - kOnTimeTextCap);
            continue;
        }
        OnTimeText text;
        text.arrival = arrival;
        if (verdict.echo && echo && echo(verdict.echo))
            text.echoed = verdict.echo;
        text.text = m_text.size() > kOnTimeTextCap ? m_text.right(kOnTimeTextCap) : std::move(m_text);
        m_text.clear();
        m_texts.push_back(std::move(text));
    }
}

std::optional<OnTimeText> OnTimeFramer::take()
{
    if (m_texts.empty())
        return std::nullopt;
    OnTimeText text = std::move(m_texts.front());
    m_texts.pop_front();
    return text;
}

} // namespace tocksmith
