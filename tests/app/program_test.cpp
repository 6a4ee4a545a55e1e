// The built program, copied alone into a folder and started there, keeps its
// settings files in that folder: the built-in values on a first start, the
// template turned into the primary file, an unreadable file kept aside.
#include "settingsfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

QByteArray builtInFile()
{
    ModemSettings m;
    SetModemDefaults(m);
    TimeSettings t;
    SetTimeDefaults(t);
    return SettingsFileBytes(m, t);
}

QByteArray customFile()
{
    ModemSettings m;
    SetModemDefaults(m);
    TimeSettings t;
    SetTimeDefaults(t);
    t.zoneOffset = 1;
    return SettingsFileBytes(m, t);
}

class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        program = QDir(dir.path()).filePath("tocksmith");
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOCKSMITH_BIN_DIR "/tocksmith"), program));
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
};

TEST_F(ProgramFolder, FirstStartWritesTheBuiltInValuesBesideTheProgram)
{
    ASSERT_TRUE(runUntil([this] { return read(SecondarySettingsName) == builtInFile(); }))
        << read(SecondarySettingsName).constData();
    EXPECT_EQ(read(PrimarySettingsName), "<absent>");
}

TEST_F(ProgramFolder, TemplateBecomesThePrimaryAndIsDeleted)
{
    write(TemplateSettingsName, customFile());
    ASSERT_TRUE(runUntil([this] { return read(TemplateSettingsName) == "<absent>"; }));
    EXPECT_EQ(read(PrimarySettingsName), customFile());
}

TEST_F(ProgramFolder, UnreadablePrimaryIsKeptAndReplaced)
{
    write(PrimarySettingsName, "not a settings file\r\n");
    ASSERT_TRUE(runUntil([this] { return read(PrimarySettingsName) == builtInFile(); }));
    EXPECT_EQ(read("TOCKSET.TKD.BAD"), "not a settings file\r\n");
}

} // namespace
} // namespace tocksmith
