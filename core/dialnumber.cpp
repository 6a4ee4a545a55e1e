#include "dialnumber.h"

#include <algorithm>

namespace tocksmith {

namespace {

constexpr char16_t kDialSigns[] = u" -,WPT*#@!()+";

} // namespace

bool IsDialCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    for (const char16_t sign : kDialSigns) {
        if (sign != 0 && sign == u)
            return true;
    }
    return false;
}

qsizetype FirstNonDialCharacter(const QString &number)
{
    for (qsizetype i = 0; i < number.size(); ++i) {
        if (!IsDialCharacter(number.at(i)))
            return i;
    }
    return -1;
}

bool HoldsADigit(const QString &number)
{
    return std::any_of(number.cbegin(), number.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString DialCharactersText()
{
    return QStringLiteral("digits, spaces and - , W P T * # @ ! ( ) +");
}

QString ShownCharacter(QChar c)
{
    if (c.isPrint() && !c.isSpace())
        return QStringLiteral("\u201C%1\u201D").arg(c);
    return QStringLiteral("U+") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace tocksmith
