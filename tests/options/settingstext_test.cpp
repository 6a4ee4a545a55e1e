// What the options dialog's text boxes make of typed and pasted characters.
#include "settingstext.h"

#include <gtest/gtest.h>

namespace tocksmith {
namespace {

TEST(ToSettingsText, LookAlikesBecomePlainAndTheRestOfLatin1Stays)
{
    const struct {
        const char *name;
        QString typed;
        QString stored;
    } cases[] = {
        {"plain text", QStringLiteral("AT&F2L0 ~~~+++~~~ATH 9600,n,8,1"),
         QStringLiteral("AT&F2L0 ~~~+++~~~ATH 9600,n,8,1")},
        {"Latin-1 letters", QStringLiteral("Z\u00FCrich \u00E9t\u00E9 \u00B1"),
         QStringLiteral("Z\u00FCrich \u00E9t\u00E9 \u00B1")},
        {"hyphen, non-breaking hyphen, figure, en and em dash, bar",
         QStringLiteral("1\u2010303\u2011494\u20124774\u2013a\u2014b\u2015c"),
         QStringLiteral("1-303-494-4774-a-b-c")},
        {"minus sign", QStringLiteral("\u22125"), QStringLiteral("-5")},
        {"no-break, thin, narrow no-break and figure spaces",
         QStringLiteral("1\u00A0303\u2009494\u202F47\u200774"), QStringLiteral("1 303 494 47 74")},
        {"invisible marks go", QStringLiteral("\u200E1-303\u00AD-494\u200B-\uFEFF4774\u202C"),
         QStringLiteral("1-303-494-4774")},
        {"curly quotes", QStringLiteral("\u201CATZ\u201D \u2018x\u2019"), QStringLiteral("\"ATZ\" 'x'")},
        {"full-width digits and signs", QStringLiteral("\uFF11\uFF0D\uFF13\uFF10\uFF13\uFF0C\uFF2E"),
         QStringLiteral("1-303,N")},
        {"empty", QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsText out = ToSettingsText(c.typed);
        EXPECT_EQ(out.refusedAt, -1);
        EXPECT_EQ(out.text, c.stored);
        EXPECT_EQ(out.text.toLatin1(), c.stored.toLatin1()); // every character survives the file
    }
}

TEST(ToSettingsText, RefusesTheFirstCharacterWithoutAPlainForm)
{
    const struct {
        const char *name;
        QString typed;
        qsizetype at;
    } cases[] = {
        {"Cyrillic letter that looks like a Latin one", QStringLiteral("AT\u0405"), 2},
        {"Arabic-Indic digit", QStringLiteral("1-\u0663\u0660\u0663"), 2},
        {"after a look-alike", QStringLiteral("\u2013\u20AC"), 1},
        {"emoji (a surrogate pair)", QStringLiteral("1\U0001F4DE"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToSettingsText(c.typed).refusedAt, c.at);
    }
}

} // namespace
} // namespace tocksmith
