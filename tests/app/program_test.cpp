// The built program, copied alone into a folder and started there, keeps its
// settings files in that folder: the built-in values on a first start, the
// template turned into the primary file, an unreadable file kept aside.
// Copied into an installed layout (<prefix>/bin beside <prefix>/share; on
// Windows, a folder in Program Files), it keeps them in the per-user folder
// instead, seeded from the shared template.
#include "builtinsettings.h"
#include "commandline.h"
#include "settingsfile.h"
#include "testpaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

QByteArray builtInFile()
{
    return test::BuiltInSettingsBytes();
}

QByteArray customFile()
{
    return test::BuiltInSettingsBytes([](ModemSettings &, TimeSettings &t) { t.zoneOffset = 1; });
}

#ifdef Q_OS_WIN
const QString kProgramName = QStringLiteral("tocksmith.exe");
#else
const QString kProgramName = QStringLiteral("tocksmith");
#endif

QString BuiltProgram()
{
    return QDir(test::BinDir()).filePath(kProgramName);
}

class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        program = QDir(dir.path()).filePath(kProgramName);
        ASSERT_TRUE(QFile::copy(BuiltProgram(), program));
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    QByteArray read(const char *name) const
    {
        QFile f(QDir(dir.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    void write(const char *name, const QByteArray &bytes) const
    {
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Starts the program and waits, sleeping, until done() holds or it ends.
    bool runUntil(const std::function<bool()> &done)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::tempPath()); // not the program's folder
        process.start(program, {});
        if (!process.waitForStarted(10000))
            return false;
        const QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired() && process.state() == QProcess::Running)
            QThread::msleep(20);
        return done();
    }

    QTemporaryDir dir;
    QString program;
    QProcess process;
    QMap<QString, QString> environment; // added to the program's
};

TEST_F(ProgramFolder, FirstStartWritesTheBuiltInValuesBesideTheProgram)
{
    ASSERT_TRUE(runUntil([this] { return read(kSecondarySettingsName) == builtInFile(); }))
        << read(kSecondarySettingsName).constData();
    EXPECT_EQ(read(kPrimarySettingsName), "<absent>");
}

TEST_F(ProgramFolder, TemplateBecomesThePrimaryAndIsDeleted)
{
    write(kTemplateSettingsName, customFile());
    ASSERT_TRUE(runUntil([this] { return read(kTemplateSettingsName) == "<absent>"; }));
    EXPECT_EQ(read(kPrimarySettingsName), customFile());
}

TEST_F(ProgramFolder, UnreadablePrimaryIsKeptAndReplaced)
{
    write(kPrimarySettingsName, "not a settings file\r\n");
    ASSERT_TRUE(runUntil([this] { return read(kPrimarySettingsName) == builtInFile(); }));
    EXPECT_EQ(read("TOCKSET.TKD.BAD"), "not a settings file\r\n");
}

#ifndef Q_OS_WIN
TEST_F(ProgramFolder, InstalledProgramKeepsItsSettingsPerUserFromTheSharedTemplate)
{
    const QDir root(QDir(dir.path()).canonicalPath());
    ASSERT_TRUE(root.mkpath("usr/bin"));
    ASSERT_TRUE(root.mkpath("usr/share/tocksmith"));
    ASSERT_TRUE(root.mkpath("home"));
    program = root.filePath("usr/bin/tocksmith");
    ASSERT_TRUE(QFile::copy(BuiltProgram(), program));
    write("usr/share/tocksmith/TOCKSET.TKT", customFile());
    write("usr/share/tocksmith/Readme.txt", "readme\r\n");
    environment.insert("HOME", root.filePath("home"));
    environment.insert("XDG_CONFIG_HOME", root.filePath("config"));

    // The program's folder can be written here (and is, for root, on a real
    // system): the settings still go to the per-user folder.
    ASSERT_TRUE(runUntil([this] { return read("config/Tocksmith/TOCKSET.TKD") == customFile(); }))
        << read("config/Tocksmith/TOCKSET.TKD").constData();
    EXPECT_EQ(QDir(root.filePath("usr/bin")).entryList(QDir::Files | QDir::Hidden), QStringList{"tocksmith"});
    EXPECT_EQ(read("usr/share/tocksmith/TOCKSET.TKT"), customFile());
    process.kill();
    process.waitForFinished(10000);

    // --help and --version answer without a display: a program that asked
    // for one would fail on this platform name.
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    noDisplay.insert("QT_QPA_PLATFORM", "none-such");
    noDisplay.remove("DISPLAY");
    noDisplay.remove("WAYLAND_DISPLAY");
    for (const char *option : {"--help", "--version"}) {
        QProcess info;
        info.setProcessEnvironment(noDisplay);
        info.start(program, {QString::fromLatin1(option)});
        ASSERT_TRUE(info.waitForFinished(30000)) << option;
        EXPECT_EQ(info.exitCode(), 0) << option;
        const QString out = QString::fromLocal8Bit(info.readAllStandardOutput());
        if (QLatin1String(option) == QLatin1String("--help"))
            EXPECT_TRUE(out.contains("Help and notes: " + root.filePath("usr/share/tocksmith/Readme.txt")))
                << out.toStdString();
        else
            EXPECT_EQ(out, QStringLiteral("tocksmith " TOCKSMITH_VERSION_TEXT "\n"));
    }
}
#else
TEST_F(ProgramFolder, InstalledProgramKeepsItsSettingsPerUserFromTheSharedTemplate)
{
    // A copy in Program Files and %APPDATA%\Tocksmith, as the program names
    // them (Windows sets ProgramFiles in each new process itself, so the
    // folder cannot be given). Only a profile that may write Program Files
    // and has no settings of its own (a private wine prefix) is used, and
    // what the test made there is removed afterwards.
    const QString appName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Tocksmith"));
    const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCoreApplication::setApplicationName(appName);
    if (QFileInfo::exists(perUser))
        GTEST_SKIP() << "this profile has settings of its own: " << perUser.toStdString();
    QTemporaryDir installed(QDir(QDir::fromNativeSeparators(qEnvironmentVariable("ProgramFiles")))
                                .filePath(QStringLiteral("Tocksmith-XXXXXX")));
    if (!installed.isValid())
        GTEST_SKIP() << "Program Files cannot be written here";
    const struct RemovePerUser {
        QString path;
        ~RemovePerUser() { QDir(path).removeRecursively(); }
    } removePerUser{perUser};

    const QDir folder(installed.path());
    program = folder.filePath(kProgramName);
    ASSERT_TRUE(QFile::copy(BuiltProgram(), program));
    const auto put = [&folder](const char *name, const QByteArray &bytes) {
        QFile f(folder.filePath(QLatin1String(name)));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(put("TOCKSET.TKT", customFile()));
    ASSERT_TRUE(put("Readme.txt", "readme\r\n"));
    const auto inFolder = [](const QString &dir, const char *name) {
        QFile f(QDir(dir).filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    };

    // The program's folder can be written here (as it is for a program run
    // as administrator): the settings still go to the per-user folder,
    // seeded from the template beside the program.
    ASSERT_TRUE(runUntil([&] { return inFolder(perUser, "TOCKSET.TKD") == customFile(); }))
        << inFolder(perUser, "TOCKSET.TKD").constData();
    EXPECT_EQ(inFolder(installed.path(), "TOCKSET.TKT"), customFile());
    EXPECT_EQ(inFolder(installed.path(), "TOCKSET.TKD"), "<absent>");
    process.kill();
    process.waitForFinished(10000);
}
#endif

// Qt's own options pass; anything else is a usage error, a line and a hint
// on standard error before any display is needed.
TEST(ProgramArguments, OnlyItsOwnAndQtsOptions)
{
    const struct {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{}, {}},
        {{"--history"}, {}},
        {{"-platform", "offscreen", "--style=Fusion", "-reverse", "--history"}, {}},
        {{"--histroy"}, "unknown option --histroy"},
        {{"-history"}, "unknown option -history"},
        {{"-style", "Fusion", "--bogus"}, "unknown option --bogus"},
        {{"history"}, "unexpected argument history"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProgramArgumentsError(c.arguments), c.error) << c.arguments.join(' ').toStdString();

    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    noDisplay.insert("QT_QPA_PLATFORM", "none-such");
    noDisplay.remove("DISPLAY");
    QProcess typo;
    typo.setProcessEnvironment(noDisplay);
    typo.start(test::BinDir() + QStringLiteral("/tocksmith"), {QStringLiteral("--histroy")});
    ASSERT_TRUE(typo.waitForFinished(30000));
    EXPECT_EQ(typo.exitCode(), 2);
    // Windows' console ends its lines in CR LF.
    EXPECT_EQ(typo.readAllStandardError().replace("\r\n", "\n"),
              "tocksmith: unknown option --histroy\nTry 'tocksmith --help' for the options.\n");
    EXPECT_TRUE(typo.readAllStandardOutput().isEmpty());
}

} // namespace
} // namespace tocksmith
