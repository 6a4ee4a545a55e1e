// The table of sinks: each row found by its option, its key and its record
// name, the values it takes, and its factory's refusal of a sink that is not
// there, on every platform (Windows refuses them all).
#include "sinktable.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace tocksmith;

namespace {

// Each row is found by what names it, and no two rows share a name: the
// console, the record and the history window would mistake one for another.
TEST(SinkTable, EachRowIsFoundByItsOptionKeyAndRecordNameAndNoneIsShared)
{
    QSet<QString> keys, recordNames, legends;
    for (const SinkKind &kind : SinkKinds()) {
        SCOPED_TRACE(kind.key);
        const QString option = SinkOption(kind);
        EXPECT_EQ(SinkKindOfOption(option), &kind);
        EXPECT_EQ(SinkKindOfOption(option + QStringLiteral("=x")), &kind);
        EXPECT_EQ(SinkKindOfOption(option + QStringLiteral("x")), nullptr);
        EXPECT_EQ(SinkKindOfOption(QString::fromLatin1(kind.key)), nullptr) << "an option has its dashes";
        EXPECT_EQ(SinkKindNamed(QString::fromLatin1(kind.key)), &kind);
        EXPECT_EQ(SinkKindRecordedAs(QString::fromLatin1(kind.recordName)), &kind);
        // The words that separate names in a record line never are one.
        EXPECT_FALSE(QLatin1String(kind.recordName).contains(QLatin1String(" and ")));
        EXPECT_NE(kind.open, nullptr);
        EXPECT_EQ(kind.readValue == nullptr, kind.valueNeeds == nullptr);
        keys << QLatin1String(kind.key);
        recordNames << QLatin1String(kind.recordName);
        legends << QLatin1String(kind.legend);
    }
    EXPECT_EQ(keys.size(), SinkKinds().size());
    EXPECT_EQ(recordNames.size(), SinkKinds().size());
    EXPECT_EQ(legends.size(), SinkKinds().size());
    EXPECT_EQ(SinkKindOfOption(u"--set"), nullptr);
}

// A unit of shared memory is a number from 0 to 255, the same unit however
// it is written.
TEST(SinkTable, TheSharedMemoryUnitIsReadAsANumber)
{
    const SinkKind &shm = *SinkKindNamed(u"ntp-shm");
    ASSERT_NE(shm.readValue, nullptr);
    const struct {
        const char *value;
        std::optional<QString> read;
    } cases[] = {
        {"2", "2"},
        {"02", "2"},
        {"0", "0"},
        {"255", "255"},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"two", std::nullopt},
        {"2.5", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shm.readValue(QLatin1String(c.value)), c.read) << c.value;
}

// A sink whose daemon is not there opens to nothing and says why, naming
// what it was given: there is nothing to feed, and the call is not made.
TEST(SinkTable, ASinkThatIsNotThereOpensToNothingAndNamesItsValue)
{
    const struct {
        const char *key;
        const char *value;
    } cases[] = {
        {"chrony-sock", "/nonexistent/tocksmith.sock"},
        {"ntp-shm", "251"},
    };
    for (const auto &c : cases) {
        const SinkKind &kind = *SinkKindNamed(QString::fromLatin1(c.key));
        const OpenedSink opened = kind.open(QLatin1String(c.value), 7);
        EXPECT_EQ(opened.sink, nullptr) << c.key;
        EXPECT_TRUE(opened.error.contains(QLatin1String(c.value))) << opened.error.toStdString();
    }
}

} // namespace
