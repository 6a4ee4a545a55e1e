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
    QString path(const QString &name = QLatin1String(PreferencesName)) const { return dir.filePath(name); }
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
    EXPECT_EQ(QDir(d.dir.path()).entryList(QDir::Files), QStringList{PreferencesName});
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
        QFile aside(d.path() + QLatin1String(UnreadableSuffix));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);
    }
}

} // namespace
} // namespace tocksmith
