#include "settingsformat.h"

#include <optional>

namespace tocksmith {

namespace {

// Reads the file the way the format is defined: a field read takes the text up
// to the next comma or line end (the rest of a split line is what the next
// read gets); a whole-line read takes what is left of the line. CR LF, a lone
// LF and a lone CR all end a line, so a file edited on any system reads.
class SettingsReader {
public:
    explicit SettingsReader(QByteArray data, bool truncated)
        : m_data(std::move(data)),
          m_truncated(truncated)
    {
    }

    std::optional<QByteArray> readField()
    {
        if (!m_inLine && !startLine())
            return std::nullopt;
        while (m_pos < m_lineEnd && (m_data[m_pos] == ' ' || m_data[m_pos] == '\t'))
            ++m_pos;
        const qsizetype comma = m_data.indexOf(',', m_pos);
        if (comma >= 0 && comma < m_lineEnd) {
            QByteArray field = m_data.mid(m_pos, comma - m_pos);
            m_pos = comma + 1;
            return field;
        }
        return takeRestOfLine();
    }

    std::optional<QByteArray> readWholeLine()
    {
        if (!m_inLine && !startLine())
            return std::nullopt;
        return takeRestOfLine();
    }

private:
    bool startLine()
    {
        if (m_pos >= m_data.size())
            return false; // past the end of the file
        qsizetype end = m_pos;
        const qsizetype limit = std::min(m_data.size(), m_pos + kMaxSettingsLineLength + 1);
        while (end < limit && m_data[end] != '\r' && m_data[end] != '\n')
            ++end;
        if (end - m_pos > kMaxSettingsLineLength)
            return false;
        if (end == m_data.size() && m_truncated)
            return false; // the line runs on beyond what was read: too long
        m_lineEnd = end;
        m_inLine = true;
        return true;
    }

    QByteArray takeRestOfLine()
    {
        QByteArray rest = m_data.mid(m_pos, m_lineEnd - m_pos);
        m_pos = m_lineEnd;
        if (m_pos < m_data.size() && m_data[m_pos] == '\r')
            ++m_pos;
        if (m_pos < m_data.size() && m_data[m_pos] == '\n')
            ++m_pos;
        m_inLine = false;
        return rest;
    }

    QByteArray m_data;
    bool m_truncated;
    qsizetype m_pos = 0;
    qsizetype m_lineEnd = 0;
    bool m_inLine = false;
};

QByteArray trimBlanks(QByteArray field)
{
    while (!field.isEmpty() && (field.back() == ' ' || field.back() == '\t'))
        field.chop(1);
    return field;
}

std::optional<qint16> toInteger(const QByteArray &raw)
{
    const QByteArray text = trimBlanks(raw);
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == '-';
    if (negative)
        ++i;
    if (i == text.size())
        return std::nullopt;
    qint32 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 32768)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 32767)
        return std::nullopt;
    return static_cast<qint16>(value);
}

std::optional<VbBool> toBoolean(const QByteArray &raw)
{
    const QByteArray text = trimBlanks(raw).toLower();
    if (text == "true")
        return True;
    if (text == "false")
        return False;
    return std::nullopt;
}

// The 28 lines in file order, each named with its kind; reading and writing
// both walk this one list, so they cannot disagree on the order.
template <typename ModemRecord, typename TimeRecord, typename Lines>
void ForEachLine(ModemRecord &m, TimeRecord &t, Lines &lines)
{
    lines.boolean(m.toneDialling);
    lines.boolean(m.toneDiallingDefault);
    lines.integer(m.modemValue1);
    lines.integer(m.modemValue1Default);
    lines.integer(m.modemValue2);
    lines.integer(m.modemValue2Default);
    lines.integer(m.modemValue3);
    lines.integer(m.modemValue3Default);
    lines.integer(m.comPort);
    lines.integer(m.comPortDefault);
    lines.integer(m.modemValue4);
    lines.integer(m.modemValue4Default);
    lines.text(m.initString);
    lines.text(m.initStringDefault);
    lines.text(m.hangupString);
    lines.text(m.hangupStringDefault);
    lines.text(m.portSettings);
    lines.text(m.portSettingsDefault);
    lines.integer(t.zoneOffset);
    lines.integer(t.zoneOffsetDefault);
    lines.integer(t.daylightSaving);
    lines.integer(t.daylightSavingDefault);
    lines.boolean(t.useUsno);
    lines.boolean(t.useUsnoDefault);
    lines.text(t.phoneNumber);
    lines.text(t.phoneNumberDefault);
    lines.text(t.nistPhoneNumber);
    lines.text(t.usnoPhoneNumber);
}

// Stores each value as it is read; after the first line that fails it
// stores nothing more.
class LineReader {
public:
    explicit LineReader(SettingsReader &in)
        : m_in(in)
    {
    }

    void boolean(VbBool &field) { store(field, m_ok ? m_in.readField() : std::nullopt, toBoolean); }
    void integer(qint16 &field) { store(field, m_ok ? m_in.readField() : std::nullopt, toInteger); }
    void text(QString &field)
    {
        store(field, m_ok ? m_in.readWholeLine() : std::nullopt,
              [](const QByteArray &raw) { return std::optional(QString::fromLatin1(raw)); });
    }
    bool ok() const { return m_ok; }

private:
    template <typename Field, typename Convert>
    void store(Field &field, const std::optional<QByteArray> &raw, Convert convert)
    {
        const auto value = raw ? convert(*raw) : std::nullopt;
        if (value)
            field = *value;
        else
            m_ok = false;
    }

    SettingsReader &m_in;
    bool m_ok = true;
};

class LineWriter {
public:
    void boolean(VbBool v) { m_out += v ? "True\r\n" : "False\r\n"; }
    void integer(qint16 v) { m_out += QByteArray::number(v) + "\r\n"; }
    void text(const QString &v) { m_out += v.toLatin1() + "\r\n"; }
    QByteArray bytes() const { return m_out; }

private:
    QByteArray m_out;
};

} // namespace

bool ReadSettingsBytes(QByteArray data, bool truncated, ModemSettings &m, TimeSettings &t)
{
    SettingsReader in(std::move(data), truncated);
    LineReader lines(in);
    ForEachLine(m, t, lines);
    return lines.ok();
}

QByteArray SettingsFileBytes(const ModemSettings &m, const TimeSettings &t)
{
    LineWriter lines;
    ForEachLine(m, t, lines);
    return lines.bytes();
}

} // namespace tocksmith
