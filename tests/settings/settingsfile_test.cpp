// Format of the settings file: what is written, byte for byte, and how each
// line is read back, including files that a person or a broken disk made.
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

const QByteArray kBuiltInFile =
    "True\r\nTrue\r\n1\r\n1\r\n0\r\n0\r\n1\r\n1\r\n0\r\n0\r\n60\r\n60\r\n"
    "AT&F2L0\r\nAT&F2L0\r\n~~~+++~~~ATH\r\n~~~+++~~~ATH\r\n9600,n,8,1\r\n9600,n,8,1\r\n"
    "-5\r\n-5\r\n0\r\n0\r\nFalse\r\nFalse\r\n"
    "1-303-494-4774\r\n1-303-494-4774\r\n1-303-494-4774\r\n1-202-653-0351\r\n";

QList<QByteArray> builtInLines()
{
    QList<QByteArray> lines = kBuiltInFile.split('\n');
    lines.removeLast();
    for (QByteArray &l : lines)
        l.chop(1); // the CR
    return lines;
}

QByteArray joined(const QList<QByteArray> &lines, const QByteArray &end = "\r\n")
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + end;
    return out;
}

// Both records, as a file holds them.
struct Records {
    ModemSettings modemSettings;
    TimeSettings timeSettings;
};

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    bool load(Records &into) const { return LoadSettings(dir.path(), into.modemSettings, into.timeSettings); }
    bool load() { return load(records); }
    void save() const { SaveSettings(dir.path(), records.modemSettings, records.timeSettings); }
    QString path(const char *name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
    void write(const char *name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const char *name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }

    QTemporaryDir dir;
    Records records;
};

TEST_F(SettingsFileTest, SavedBuiltInValuesMatchTheFileByteForByte)
{
    SetModemDefaults(records.modemSettings);
    SetTimeDefaults(records.timeSettings);
    save();

    EXPECT_EQ(read(kSecondarySettingsName), kBuiltInFile);
    // Nothing else is left behind by the write-then-rename.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{kSecondarySettingsName});
}

TEST_F(SettingsFileTest, SaveReplacesThePrimaryWhenItExistsAndLeavesTheSecondary)
{
    write(kPrimarySettingsName, "old");
    write(kSecondarySettingsName, "untouched");
    SetModemDefaults(records.modemSettings);
    SetTimeDefaults(records.timeSettings);
    save();

    EXPECT_EQ(read(kPrimarySettingsName), kBuiltInFile);
    EXPECT_EQ(read(kSecondarySettingsName), "untouched");
}

TEST_F(SettingsFileTest, UnusualValuesSurviveSaveAndLoad)
{
    ModemSettings &m = records.modemSettings;
    TimeSettings &t = records.timeSettings;
    SetModemDefaults(m);
    SetTimeDefaults(t);
    m.toneDialling = False;
    m.modemValue1 = -32768;
    m.modemValue4Default = 32767;
    m.comPort = 4;
    m.initString = QStringLiteral(" AT&F, E0 ");          // blanks and a comma are text
    m.hangupString = QString();                           // an empty line
    m.portSettings = QString::fromLatin1("\xe9\xff\x01"); // any Latin-1 byte
    m.portSettingsDefault = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    t.zoneOffset = -12;
    t.daylightSaving = 1;
    t.useUsno = True;
    t.usnoPhoneNumber = QStringLiteral("9,1-202-653-0351");
    save();

    Records back;
    ASSERT_TRUE(load(back));
    EXPECT_EQ(back.modemSettings, records.modemSettings);
    EXPECT_EQ(back.timeSettings, records.timeSettings);
}

TEST(FileExistsTest, OnlyFilesWithContentCount)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    QFile empty(d.filePath("empty"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile one(d.filePath("one"));
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.write("x");
    one.close();
    ASSERT_TRUE(d.mkdir("folder"));

    EXPECT_FALSE(FileExists(d.filePath("missing")));
    EXPECT_FALSE(FileExists(d.filePath("empty")));
    EXPECT_TRUE(FileExists(d.filePath("one")));
    EXPECT_FALSE(FileExists(d.filePath("folder")));
    EXPECT_FALSE(FileExists(QString()));
}

TEST_F(SettingsFileTest, PrimaryIsReadBeforeSecondaryAndAnEmptyPrimaryCountsAsAbsent)
{
    QList<QByteArray> secondary = builtInLines();
    secondary[18] = "3";
    write(kSecondarySettingsName, joined(secondary));
    write(kPrimarySettingsName, "");
    ASSERT_TRUE(load());
    EXPECT_EQ(records.timeSettings.zoneOffset, 3);

    QList<QByteArray> primary = builtInLines();
    primary[18] = "7";
    write(kPrimarySettingsName, joined(primary));
    ASSERT_TRUE(load());
    EXPECT_EQ(records.timeSettings.zoneOffset, 7);
}

TEST_F(SettingsFileTest, NoFileIsAFailedRead)
{
    EXPECT_FALSE(load());
    EXPECT_EQ(records.modemSettings, ModemSettings{});
}

// One line-level change to the built-in file, and what reading it gives.
struct ReadCase {
    const char *name;
    std::function<QByteArray(QList<QByteArray>)> file;
    bool ok;
    std::function<void(const Records &)> check;
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadRules : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadRules, ReadsOrRejects)
{
    const ReadCase &c = GetParam();
    write(kPrimarySettingsName, c.file(builtInLines()));
    // Records start empty, so a field the read never reached stays empty.
    EXPECT_EQ(load(), c.ok);
    if (c.check)
        c.check(records);
}

QByteArray withLine(QList<QByteArray> lines, int number, const QByteArray &text)
{
    lines[number - 1] = text;
    return joined(lines);
}

QByteArray hugeLine()
{
    return QByteArray(3 * 1024 * 1024, 'A');
}

// clang-format off
const ReadCase kReadCases[] = {
    {"kBuiltInFile", [](auto l) { return joined(l); }, true,
     [](const Records &c) {
         ModemSettings m;
         SetModemDefaults(m);
         TimeSettings t;
         SetTimeDefaults(t);
         EXPECT_EQ(c.modemSettings, m);
         EXPECT_EQ(c.timeSettings, t);
     }},
    {"LeadingBlanksBeforeAField", [](auto l) { return withLine(l, 19, "   -7"); }, true,
     [](const Records &c) { EXPECT_EQ(c.timeSettings.zoneOffset, -7); }},
    {"WholeLineKeepsBlanksAndCommas", [](auto l) { return withLine(l, 13, "  AT&F, E0 "); }, true,
     [](const Records &c) { EXPECT_EQ(c.modemSettings.initString, QStringLiteral("  AT&F, E0 ")); }},
    {"CommaInLine24ShiftsTheFollowingFields", [](auto l) { return withLine(l, 24, "False,555-0100"); }, true,
     [](const Records &c) {
         EXPECT_EQ(c.timeSettings.useUsnoDefault, False);
         EXPECT_EQ(c.timeSettings.phoneNumber, QStringLiteral("555-0100"));
         EXPECT_EQ(c.timeSettings.phoneNumberDefault, QStringLiteral("1-303-494-4774")); // line 25
         EXPECT_EQ(c.timeSettings.nistPhoneNumber, QStringLiteral("1-303-494-4774"));    // line 26
         EXPECT_EQ(c.timeSettings.usnoPhoneNumber, QStringLiteral("1-303-494-4774"));    // line 27
     }},
    {"CommaSplitsAFieldLine", [](auto l) {
         l[2] = "5,6";
         l.removeAt(3); // line 4's value now comes from line 3
         l.append("extra");
         return joined(l);
     }, true,
     [](const Records &c) {
         EXPECT_EQ(c.modemSettings.modemValue1, 5);
         EXPECT_EQ(c.modemSettings.modemValue1Default, 6);
         EXPECT_EQ(c.timeSettings.usnoPhoneNumber, QStringLiteral("1-202-653-0351"));
     }},
    {"TwentySevenLinesFailAtLine28AfterStoringTheRest", [](auto l) {
         l[26] = "555-0127";
         l.removeLast();
         return joined(l);
     }, false,
     [](const Records &c) {
         EXPECT_EQ(c.timeSettings.nistPhoneNumber, QStringLiteral("555-0127"));
         EXPECT_EQ(c.timeSettings.usnoPhoneNumber, QString());
     }},
    {"LetterInLine9", [](auto l) { return withLine(l, 9, "1a"); }, false,
     [](const Records &c) {
         EXPECT_EQ(c.modemSettings.modemValue3Default, 1); // line 8 was stored
         EXPECT_EQ(c.modemSettings.comPortDefault, 0);
         EXPECT_EQ(c.modemSettings.modemValue4, 0); // never reached
     }},
    {"LargestInteger", [](auto l) { return withLine(l, 11, "32767"); }, true,
     [](const Records &c) { EXPECT_EQ(c.modemSettings.modemValue4, 32767); }},
    {"SmallestInteger", [](auto l) { return withLine(l, 11, "-32768"); }, true,
     [](const Records &c) { EXPECT_EQ(c.modemSettings.modemValue4, -32768); }},
    {"IntegerAbove16Bits", [](auto l) { return withLine(l, 11, "32768"); }, false, nullptr},
    {"IntegerBelow16Bits", [](auto l) { return withLine(l, 11, "-32769"); }, false, nullptr},
    {"IntegerFarOutOfRange", [](auto l) { return withLine(l, 11, "99999999999999999999999"); }, false, nullptr},
    {"EmptyIntegerField", [](auto l) { return withLine(l, 3, ""); }, false, nullptr},
    {"LoneMinus", [](auto l) { return withLine(l, 19, "-"); }, false, nullptr},
    {"FractionIsNotAnInteger", [](auto l) { return withLine(l, 19, "-5.5"); }, false, nullptr},
    {"BooleanInOtherLetterCase", [](auto l) { return withLine(l, 23, "TRUE"); }, true,
     [](const Records &c) { EXPECT_EQ(c.timeSettings.useUsno, True); }},
    {"NumberIsNotABoolean", [](auto l) { return withLine(l, 1, "-1"); }, false, nullptr},
    {"WordIsNotABoolean", [](auto l) { return withLine(l, 1, "Yes"); }, false, nullptr},
    {"UnixLineEnds", [](auto l) { l[18] = "2"; return joined(l, "\n"); }, true,
     [](const Records &c) {
         EXPECT_EQ(c.timeSettings.zoneOffset, 2);
         EXPECT_EQ(c.timeSettings.usnoPhoneNumber, QStringLiteral("1-202-653-0351"));
     }},
    {"LastLineWithoutLineEnd", [](auto l) { QByteArray f = joined(l); f.chop(2); return f; }, true,
     [](const Records &c) { EXPECT_EQ(c.timeSettings.usnoPhoneNumber, QStringLiteral("1-202-653-0351")); }},
    {"EmptyLastLine", [](auto l) { return withLine(l, 28, ""); }, true,
     [](const Records &c) { EXPECT_EQ(c.timeSettings.usnoPhoneNumber, QString()); }},
    {"AnythingAfterLine28IsIgnored", [](auto l) { return joined(l) + "junk\r\n" + hugeLine(); }, true, nullptr},
    {"NulInATextLineIsText", [](auto l) { return withLine(l, 25, QByteArray("12\0" "34", 5)); }, true,
     [](const Records &c) { EXPECT_EQ(c.timeSettings.phoneNumber, QStringLiteral("12") + QChar(0) + QStringLiteral("34")); }},
    {"NulInANumber", [](auto l) { return withLine(l, 3, QByteArray("1\0", 2)); }, false, nullptr},
    {"HugeTextLine", [](auto l) { return withLine(l, 13, hugeLine()); }, false,
     [](const Records &c) { EXPECT_EQ(c.modemSettings.initString, QString()); }},
    {"HugeFileWithoutLineEnds", [](auto) { return hugeLine(); }, false, nullptr},
    {"BinaryJunk", [](auto) {
         QByteArray junk(64 * 1024, '\0');
         QRandomGenerator gen(2026);
         for (char &b : junk)
             b = char(gen.bounded(256));
         return junk;
     }, false, nullptr},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SettingsFile, ReadRules, ::testing::ValuesIn(kReadCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tocksmith
