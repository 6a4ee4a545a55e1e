// The preferences file beside the settings file: absent until a preference
// differs from its built-in value, read back, and kept aside when unreadable.
#include "contextrig.h"
#include "preferences.h"
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

struct PreferencesDir {
    PreferencesDir() { ctx.settingsDir = dir.path(); }
    QString path(const QString &name = QLatin1String(kPreferencesName)) const { return dir.filePath(name); }
    void write(const QByteArray &bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir;
    test::InertDevices ctxDevices;
    Context ctx{ctxDevices.devices()};
};

TEST(Preferences, BuiltInValuesMakeNoFileAndChangedOnesAreReadBack)
{
    PreferencesDir d;
    EXPECT_TRUE(LoadPreferences(d.ctx).calibrateLineDelay);
    ASSERT_TRUE(SavePreferences(d.ctx, Preferences{}));
    EXPECT_FALSE(QFile::exists(d.path()));

    Preferences off;
    off.calibrateLineDelay = false;
    ASSERT_TRUE(SavePreferences(d.ctx, off));
    ASSERT_TRUE(QFile::exists(d.path()));
    EXPECT_FALSE(LoadPreferences(d.ctx).calibrateLineDelay);
    // Back on: the existing file now says so rather than vanishing.
    ASSERT_TRUE(SavePreferences(d.ctx, Preferences{}));
    EXPECT_TRUE(LoadPreferences(d.ctx).calibrateLineDelay);
    // Nothing but the preferences file was written.
    EXPECT_EQ(QDir(d.dir.path()).entryList(QDir::Files), QStringList{kPreferencesName});
}

TEST(Preferences, ApplyingThemSetsTheEngine)
{
    test::InertDevices ctxDevices;
    Context ctx{ctxDevices.devices()};
    Preferences off;
    off.calibrateLineDelay = false;
    ApplyPreferences(ctx, Preferences{});
    EXPECT_TRUE(ctx.calibrateLineDelay);
    ApplyPreferences(ctx, off);
    EXPECT_FALSE(ctx.calibrateLineDelay);
    EXPECT_EQ(PreferencesOf(ctx), off);
}

TEST(Preferences, AnUnreadableFileIsKeptAsideAndBuiltInValuesUsed)
{
    const QByteArray unreadable[] = {
        "[Modem]\nCalibrateLineDelay=maybe\n",
        "[Modem]\nCalibrateLineDelay=\n",
    };
    for (const QByteArray &bytes : unreadable) {
        SCOPED_TRACE(bytes.toStdString());
        PreferencesDir d;
        d.write(bytes);
        // The console only reads: the file stays where it is.
        EXPECT_TRUE(LoadPreferences(d.ctx, /*keepAside=*/false).calibrateLineDelay);
        EXPECT_TRUE(QFile::exists(d.path()));

        EXPECT_TRUE(LoadPreferences(d.ctx).calibrateLineDelay);
        EXPECT_FALSE(QFile::exists(d.path()));
        QFile aside(d.path() + QLatin1String(kUnreadableSuffix));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);
    }
}

// Each service's further numbers: read from one line each, written back
// after a change, and whatever this version does not know (a later
// service's numbers, a later group) left in the file as it was.
TEST(Preferences, FurtherNumbersGoRoundTheFileAndUnknownKeysSurvive)
{
    PreferencesDir d;
    d.write("[Numbers]\ntf583=\"+34 956 59 94 29 ;; 0531,,512038\"\nlater=555 0100\n"
            "[Future]\nThing=kept\n");
    Preferences read = LoadPreferences(d.ctx);
    EXPECT_EQ(read.furtherNumbers.value(QStringLiteral("tf583")),
              (QStringList{QStringLiteral("+34 956 59 94 29"), QStringLiteral("0531,,512038")}));
    EXPECT_EQ(read.furtherNumbers.value(QStringLiteral("later")), QStringList{QStringLiteral("555 0100")});

    read.furtherNumbers.insert(QStringLiteral("nist"),
                               {QStringLiteral("1-808-335-4363"), QStringLiteral("W 9,1-303")});
    read.furtherNumbers.remove(QStringLiteral("tf583"));
    ApplyPreferences(d.ctx, read);
    ASSERT_TRUE(SavePreferences(d.ctx, PreferencesOf(d.ctx)));
    EXPECT_EQ(LoadPreferences(d.ctx), read);

    QFile file(d.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("later=555 0100")) << bytes.data();
    EXPECT_TRUE(bytes.contains("Thing=kept")) << bytes.data();
    EXPECT_FALSE(bytes.contains("tf583")) << bytes.data();
}

TEST(Preferences, ALineOfNumbersSplitsAtSemicolonsOnly)
{
    EXPECT_EQ(SplitNumbers(QStringLiteral(" 1-303-494-4774 ; 9,,1 (808) 335-4363;; ")),
              (QStringList{QStringLiteral("1-303-494-4774"), QStringLiteral("9,,1 (808) 335-4363")}));
    EXPECT_TRUE(SplitNumbers(QStringLiteral(" ; ")).isEmpty());
    EXPECT_EQ(SplitNumbers(JoinNumbers({QStringLiteral("1,2"), QStringLiteral("3")})),
              (QStringList{QStringLiteral("1,2"), QStringLiteral("3")}));
}

} // namespace
} // namespace tocksmith
