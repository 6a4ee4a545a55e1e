// The settings at start-up: which of the three files is used, which are made
// or deleted, when the new-installation warning is due, and that a file that
// cannot be read is kept aside before the built-in values replace it.
#include "builtinsettings.h"
#include "contextrig.h"
#include "recordingview.h"
#include "scriptedtime.h"
#include "sessionstate.h"
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace tocksmith {
namespace {

QByteArray builtInFile()
{
    return test::BuiltInSettingsBytes();
}

// A valid file that differs from the built-in values everywhere it matters.
QByteArray customFile(qint16 zone)
{
    return test::BuiltInSettingsBytes([zone](ModemSettings &m, TimeSettings &t) {
        m.initString = QStringLiteral("ATZ");
        m.comPort = 2;
        t.zoneOffset = zone;
        t.useUsno = True;
    });
}

const QByteArray kJunk = QByteArray("\x7f"
                                    "ELF\x02\x01\x01\0\0\0\r\n\xff\xfe garbage",
                                    22);

using Files = std::map<std::string, QByteArray>;
const QByteArray kAbsent = "<absent>";

struct StartupCase {
    const char *name;
    Files before;
    bool warning;
    Files after;     // every settings file name that matters, kAbsent when gone
    qint16 zoneRead; // zoneOffset in the records afterwards
};

void PrintTo(const StartupCase &c, std::ostream *os)
{
    *os << c.name;
}

class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ctx.settingsDir = dir.path();
    }
    QString path(const std::string &name) const
    {
        return QDir(dir.path()).filePath(QString::fromStdString(name));
    }
    void write(const std::string &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const std::string &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : kAbsent;
    }

    QTemporaryDir dir;
    test::RecordingView view;
    test::ScriptedTime time;
    test::InertDevices inert;
    Context ctx{Devices{inert.port, time, time, inert.clockSetter, view}};
};

class StartupFiles : public StartupFixture, public ::testing::WithParamInterface<StartupCase> {};

// clang-format off
const StartupCase kStartupCases[] = {
    {"NoFiles", {}, true,
     {{"TOCKSET.TKR", builtInFile()}, {"TOCKSET.TKD", kAbsent}, {"TOCKSET.TKR.BAD", kAbsent}}, -5},
    {"TemplateOnly", {{"TOCKSET.TKT", customFile(1)}}, true,
     {{"TOCKSET.TKD", customFile(1)}, {"TOCKSET.TKT", kAbsent}, {"TOCKSET.TKR", kAbsent}}, 1},
    {"TemplateAndPrimary", {{"TOCKSET.TKT", customFile(1)}, {"TOCKSET.TKD", customFile(2)}}, false,
     {{"TOCKSET.TKD", customFile(2)}, {"TOCKSET.TKT", kAbsent}}, 2},
    {"TemplateAndSecondary", {{"TOCKSET.TKT", customFile(1)}, {"TOCKSET.TKR", customFile(3)}}, false,
     {{"TOCKSET.TKD", customFile(3)}, {"TOCKSET.TKR", kAbsent}, {"TOCKSET.TKT", kAbsent}}, 3},
    {"EmptyPrimaryBesideSecondary", {{"TOCKSET.TKD", ""}, {"TOCKSET.TKR", customFile(4)}}, false,
     {{"TOCKSET.TKD", ""}, {"TOCKSET.TKR", customFile(4)}}, 4},
    {"PrimaryAndSecondary", {{"TOCKSET.TKD", customFile(5)}, {"TOCKSET.TKR", customFile(6)}}, false,
     {{"TOCKSET.TKD", customFile(5)}, {"TOCKSET.TKR", customFile(6)}}, 5},
    {"SecondaryOnly", {{"TOCKSET.TKR", customFile(6)}}, false,
     {{"TOCKSET.TKR", customFile(6)}, {"TOCKSET.TKD", kAbsent}}, 6},
    {"UnreadablePrimaryIsKeptAside", {{"TOCKSET.TKD", kJunk}, {"TOCKSET.TKR", customFile(6)}}, true,
     {{"TOCKSET.TKD", builtInFile()}, {"TOCKSET.TKD.BAD", kJunk}, {"TOCKSET.TKR", customFile(6)}}, -5},
    {"OlderCopyIsReplaced", {{"TOCKSET.TKD", kJunk}, {"TOCKSET.TKD.BAD", "older"}}, true,
     {{"TOCKSET.TKD", builtInFile()}, {"TOCKSET.TKD.BAD", kJunk}}, -5},
    {"UnreadableSecondaryIsKeptAside", {{"TOCKSET.TKR", kJunk}}, true,
     {{"TOCKSET.TKR", builtInFile()}, {"TOCKSET.TKR.BAD", kJunk}, {"TOCKSET.TKD", kAbsent}}, -5},
    {"UnreadableTemplate", {{"TOCKSET.TKT", kJunk}}, true,
     {{"TOCKSET.TKD", builtInFile()}, {"TOCKSET.TKD.BAD", kJunk}, {"TOCKSET.TKT", kAbsent}}, -5},
    {"UnreadableSecondaryBesideTemplate", {{"TOCKSET.TKT", customFile(1)}, {"TOCKSET.TKR", kJunk}}, false,
     {{"TOCKSET.TKD.BAD", kJunk}, {"TOCKSET.TKR", kAbsent}, {"TOCKSET.TKT", kAbsent}}, -5},
    {"TwentySevenLines", {{"TOCKSET.TKD", customFile(2).left(customFile(2).lastIndexOf("1-202"))}}, true,
     {{"TOCKSET.TKD", builtInFile()}}, -5},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Settings, StartupFiles, ::testing::ValuesIn(kStartupCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(StartupFiles, UsesMakesAndDeletesTheRightFiles)
{
    const StartupCase &c = GetParam();
    for (const auto &[name, bytes] : c.before)
        write(name, bytes);
    ctx.session.state = StateFailed;
    ctx.session.failed = true;

    EXPECT_EQ(LoadSettingsAtStartup(ctx), c.warning);

    for (const auto &[name, bytes] : c.after)
        EXPECT_EQ(read(name), bytes) << name;
    EXPECT_EQ(ctx.timeSettings.zoneOffset, c.zoneRead);
    EXPECT_EQ(ctx.session.state, StateStart);
    EXPECT_FALSE(ctx.session.failed);
    EXPECT_EQ(view.toolbar, ToolbarRowFor(StateStart));
}

TEST_P(StartupFiles, NextStartReadsWhatThisOneLeftWithoutWarning)
{
    for (const auto &[name, bytes] : GetParam().before)
        write(name, bytes);
    LoadSettingsAtStartup(ctx);
    const ModemSettings modem = ctx.modemSettings;
    const TimeSettings time = ctx.timeSettings;

    test::InertDevices nextDevices;

    Context next{nextDevices.devices()};
    next.settingsDir = ctx.settingsDir;
    EXPECT_FALSE(LoadSettingsAtStartup(next));
    EXPECT_EQ(next.modemSettings, modem);
    EXPECT_EQ(next.timeSettings, time);
}

TEST_F(StartupFixture, NewInstallationIsSetOnlyWhenTheTemplateBecameThePrimary)
{
    write("TOCKSET.TKT", customFile(1));
    ctx.newInstallation = false;
    EXPECT_TRUE(OpenSettingsAtStartup(ctx));
    EXPECT_TRUE(ctx.newInstallation);

    EXPECT_TRUE(OpenSettingsAtStartup(ctx));
    EXPECT_FALSE(ctx.newInstallation);
}

TEST_F(StartupFixture, PendingEventsAreProcessedAfterEveryCopyAndDelete)
{
    struct Count {
        Files files;
        int processed;
    };
    const Count counts[] = {
        {{}, 0},
        {{{"TOCKSET.TKD", customFile(1)}}, 0},
        {{{"TOCKSET.TKT", customFile(1)}, {"TOCKSET.TKD", customFile(1)}}, 1},
        {{{"TOCKSET.TKT", customFile(1)}}, 2},
        {{{"TOCKSET.TKT", customFile(1)}, {"TOCKSET.TKR", customFile(1)}}, 3},
    };
    for (const Count &c : counts) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        for (const auto &[name, bytes] : c.files)
            write(name, bytes);
        time.processCalls = 0;
        OpenSettingsAtStartup(ctx);
        EXPECT_EQ(time.processCalls, c.processed) << c.files.size() << " files";
    }
}

TEST_F(StartupFixture, SecondaryIsNotDeletedWhenItCouldNotBecomeThePrimary)
{
    // A folder in the primary's place makes the copy fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir("TOCKSET.TKD"));
    write("TOCKSET.TKT", customFile(1));
    write("TOCKSET.TKR", customFile(7));

    EXPECT_FALSE(LoadSettingsAtStartup(ctx));
    EXPECT_EQ(ctx.timeSettings.zoneOffset, 7);
    EXPECT_EQ(read("TOCKSET.TKR"), customFile(7));
}

TEST_F(StartupFixture, SharedTemplateSeedsOnlyAFolderWithoutSettingsAndStays)
{
    QTemporaryDir shared;
    const QString sharedTemplate = QDir(shared.path()).filePath("TOCKSET.TKT");
    {
        QFile f(sharedTemplate);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(customFile(1));
    }
    const struct {
        const char *name;
        Files before;
        bool warning;
        Files after;
        qint16 zoneRead;
    } cases[] = {
        {"EmptyFolder", {}, true, {{"TOCKSET.TKD", customFile(1)}, {"TOCKSET.TKR", kAbsent}}, 1},
        {"PrimaryThere", {{"TOCKSET.TKD", customFile(2)}}, false, {{"TOCKSET.TKD", customFile(2)}}, 2},
        {"SecondaryThere",
         {{"TOCKSET.TKR", customFile(3)}},
         false,
         {{"TOCKSET.TKR", customFile(3)}, {"TOCKSET.TKD", kAbsent}},
         3},
        {"OwnTemplateFirst",
         {{"TOCKSET.TKT", customFile(4)}},
         true,
         {{"TOCKSET.TKD", customFile(4)}, {"TOCKSET.TKT", kAbsent}},
         4},
    };
    for (const auto &c : cases) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        for (const auto &[name, bytes] : c.before)
            write(name, bytes);
        test::InertDevices startDevices;
        Context start{startDevices.devices()};
        start.settingsDir = dir.path();
        // A folder that does not exist is passed over.
        start.settingsTemplateDirs = {QDir(shared.path()).filePath("missing"), shared.path()};

        EXPECT_EQ(LoadSettingsAtStartup(start), c.warning) << c.name;
        for (const auto &[name, bytes] : c.after)
            EXPECT_EQ(read(name), bytes) << c.name << " " << name;
        EXPECT_EQ(start.timeSettings.zoneOffset, c.zoneRead) << c.name;
        EXPECT_TRUE(FileExists(sharedTemplate)) << c.name;

        test::InertDevices nextDevices;

        Context next{nextDevices.devices()};
        next.settingsDir = dir.path();
        next.settingsTemplateDirs = start.settingsTemplateDirs;
        EXPECT_FALSE(LoadSettingsAtStartup(next)) << c.name;
        EXPECT_EQ(next.timeSettings.zoneOffset, c.zoneRead) << c.name;
    }
}

#ifndef Q_OS_WIN
TEST(SettingsDirTest, InstalledProgramsFolderIsNeverTheSettingsFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QTemporaryDir root;
    const QDir prefix(QDir(root.path()).canonicalPath());
    ASSERT_TRUE(prefix.mkpath("bin"));
    EXPECT_EQ(InstalledDataDir(prefix.filePath("bin")), QString());
    EXPECT_EQ(SettingsDirFor(prefix.filePath("bin")), prefix.filePath("bin"));

    ASSERT_TRUE(prefix.mkpath("share/tocksmith"));
    EXPECT_EQ(InstalledDataDir(prefix.filePath("bin")), prefix.filePath("share/tocksmith"));
    EXPECT_EQ(SettingsDirFor(prefix.filePath("bin")), config);
    QStandardPaths::setTestModeEnabled(false);
}
#else
// Windows: the installer's copy lives in Program Files with its shared
// files; a copy anywhere else is portable.
TEST(SettingsDirTest, InstalledProgramsFolderIsNeverTheSettingsFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString perUser = PerUserSettingsDir();
    QTemporaryDir root;
    const QDir programFiles(QDir(root.path()).canonicalPath());
    ASSERT_TRUE(programFiles.mkpath("Tocksmith"));
    ASSERT_TRUE(programFiles.mkpath("Portable"));
    const QByteArray saved = qgetenv("ProgramFiles");
    qputenv("ProgramFiles", QDir::toNativeSeparators(programFiles.path()).toLocal8Bit());
    EXPECT_EQ(InstalledDataDir(programFiles.filePath("Tocksmith")), programFiles.filePath("Tocksmith"));
    EXPECT_EQ(SettingsDirFor(programFiles.filePath("Tocksmith")), perUser)
        << "even where an administrator may write";
    qputenv("ProgramFiles", saved);
    EXPECT_EQ(InstalledDataDir(programFiles.filePath("Portable")), QString());
    EXPECT_EQ(SettingsDirFor(programFiles.filePath("Portable")), programFiles.filePath("Portable"));
    EXPECT_TRUE(perUser.contains(QStringLiteral("/AppData/Roaming/"), Qt::CaseInsensitive))
        << "%APPDATA%, where settings go with the user: " << perUser.toStdString();
    QStandardPaths::setTestModeEnabled(false);
}
#endif

TEST(SettingsDirTest, ProgramFilesFoldersAreComparedAsWindowsComparesPaths)
{
    const QStringList programFiles{QStringLiteral("C:\\Program Files"),
                                   QStringLiteral("C:\\Program Files (x86)"), QString()};
    // clang-format off
    const struct {
        const char *path;
        bool within;
    } cases[] = {
        {"C:\\Program Files\\Tocksmith",       true},
        {"C:/Program Files/Tocksmith",          true},
        {"c:\\PROGRAM FILES\\tocksmith\\",      true},
        {"C:\\Program Files (x86)\\Tocksmith", true},
        {"C:\\Program Files",                  true},
        {"C:\\Program Files2\\Tocksmith",      false},
        {"D:\\Program Files\\Tocksmith",       false},
        {"C:\\Users\\me\\Tocksmith",           false},
        {"",                                    false},
    };
    // clang-format on
    for (const auto &c : cases)
        EXPECT_EQ(WithinWindowsFolders(QString::fromLatin1(c.path), programFiles), c.within) << c.path;
}

TEST_F(StartupFixture, TemplateIsKeptWhenItCouldNotBecomeThePrimary)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("TOCKSET.TKD"));
    write("TOCKSET.TKT", customFile(1));

    EXPECT_TRUE(LoadSettingsAtStartup(ctx));
    EXPECT_EQ(ctx.timeSettings.zoneOffset, -5); // the built-in values, for this run
    EXPECT_EQ(read("TOCKSET.TKT"), customFile(1));
    // Nothing was written that the next start would prefer to the template.
    EXPECT_EQ(read("TOCKSET.TKR"), kAbsent);

    // Once the obstacle is gone the template becomes the settings.
    ASSERT_TRUE(QDir(dir.path()).rmdir("TOCKSET.TKD"));
    test::InertDevices nextDevices;
    Context next{nextDevices.devices()};
    next.settingsDir = ctx.settingsDir;
    EXPECT_TRUE(LoadSettingsAtStartup(next));
    EXPECT_EQ(next.timeSettings.zoneOffset, 1);
    EXPECT_EQ(read("TOCKSET.TKT"), kAbsent);
}

// The program's folder cannot be written, so the per-user folder is used; the
// files beside the program start it off by the usual start-up rules.
TEST_F(StartupFixture, PerUserFolderIsSeededFromTheProgramFolder)
{
    const struct {
        const char *name;
        Files program;
        Files user;
        bool seeded;
        bool warning;
        qint16 zoneRead;
    } cases[] = {
        {"template", {{"TOCKSET.TKT", customFile(1)}}, {}, true, true, 1},
        {"primary beside template",
         {{"TOCKSET.TKD", customFile(2)}, {"TOCKSET.TKT", customFile(1)}},
         {},
         true,
         false,
         2},
        {"secondary", {{"TOCKSET.TKR", customFile(3)}}, {}, true, false, 3},
        {"empty files count as absent", {{"TOCKSET.TKD", ""}}, {}, false, true, -5},
        {"per-user settings win",
         {{"TOCKSET.TKD", customFile(2)}},
         {{"TOCKSET.TKR", customFile(4)}},
         false,
         false,
         4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir programDir;
        QTemporaryDir userDir;
        const auto put = [](const QTemporaryDir &in, const Files &files) {
            for (const auto &[name, bytes] : files) {
                QFile f(QDir(in.path()).filePath(QString::fromStdString(name)));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            }
        };
        put(programDir, c.program);
        put(userDir, c.user);
        ctx.settingsDir = userDir.path();

        EXPECT_EQ(SeedSettingsDir(userDir.path(), programDir.path()), c.seeded);
        EXPECT_EQ(LoadSettingsAtStartup(ctx), c.warning);
        EXPECT_EQ(ctx.timeSettings.zoneOffset, c.zoneRead);
        // The program's folder is only read.
        for (const auto &[name, bytes] : c.program) {
            QFile f(QDir(programDir.path()).filePath(QString::fromStdString(name)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), bytes) << name;
        }
    }
    // Never a folder onto itself.
    write("TOCKSET.TKT", customFile(1));
    EXPECT_FALSE(SeedSettingsDir(dir.path(), dir.path()));
}

TEST(SettingsDirTest, ProgramFolderWhenWritableElsePerUserConfiguration)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString config = PerUserSettingsDir();
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("afile");
    QFile(file).open(QIODevice::WriteOnly);

    EXPECT_EQ(SettingsDirFor(dir.path()), dir.path());
    EXPECT_EQ(SettingsDirFor(QDir(dir.path()).filePath("no/such/folder")), config);
    EXPECT_EQ(SettingsDirFor(file), config);
    EXPECT_TRUE(QFileInfo(config).isDir());
    // The probe leaves nothing behind in the program's folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"afile"});
    QStandardPaths::setTestModeEnabled(false);
}

} // namespace
} // namespace tocksmith
