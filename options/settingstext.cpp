#include "settingstext.h"

#include <optional>

namespace tocksmith {

namespace {

constexpr char16_t kFullwidthFirst = 0xFF01; // fullwidth "!"
constexpr char16_t kFullwidthLast = 0xFF5E;  // fullwidth "~"
constexpr char16_t kFullwidthOffset = 0xFEE0;

// The plain form of a look-alike: a character, or nothing for an invisible
// mark. std::nullopt when the character has no plain form.
std::optional<QString> PlainForm(char16_t c)
{
    if (c <= 0xFF) {
        switch (c) {
        case 0xA0: return QStringLiteral(" "); // no-break space
        case 0xAD: return QString();           // soft hyphen, never shown
        default: return QString(QChar(c));
        }
    }
    if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0x2043 || c == 0xFE58 || c == 0xFE63)
        return QStringLiteral("-"); // hyphens, dashes, minus sign
    if ((c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000)
        return QStringLiteral(" "); // en/em, figure, thin, hair, narrow no-break, ideographic spaces
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064)
        || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF)
        return QString(); // zero-width characters, joiners and direction marks
    if ((c >= 0x2018 && c <= 0x201B) || c == 0x2032)
        return QStringLiteral("'");
    if ((c >= 0x201C && c <= 0x201F) || c == 0x2033)
        return QStringLiteral("\"");
    if (c == 0x2044 || c == 0x2215)
        return QStringLiteral("/");
    if (c == 0x2024)
        return QStringLiteral(".");
    if (c >= kFullwidthFirst && c <= kFullwidthLast)
        return QString(QChar(char16_t(c - kFullwidthOffset)));
    return std::nullopt;
}

} // namespace

SettingsText ToSettingsText(const QString &typed)
{
    SettingsText out;
    out.text.reserve(typed.size());
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const std::optional<QString> plain = PlainForm(typed.at(i).unicode());
        if (!plain) {
            out.refusedAt = i;
            return out;
        }
        out.text += *plain;
    }
    return out;
}

} // namespace tocksmith
