// A save killed at any moment never leaves a broken settings file. A child
// process saves two different sets of settings in turn, as fast as it can,
// and is killed with SIGKILL after a random delay, many times over; after
// every kill the file on disk must be, byte for byte, one of the two.
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace tocksmith {
namespace {

void FillA(ModemSettings &modem, TimeSettings &time)
{
    SetModemDefaults(modem);
    SetTimeDefaults(time);
}

// Longer than A in several lines, so that a file cut short or mixed from the
// two cannot pass for either.
void FillB(ModemSettings &modem, TimeSettings &time)
{
    FillA(modem, time);
    modem.toneDialling = False;
    modem.comPort = 3;
    modem.initString = QStringLiteral("AT&F&C1&D2S7=60S11=55V1X4Q0E1M1L1").repeated(40);
    modem.portSettings = QStringLiteral("2400,n,8,1");
    time.zoneOffset = 9;
    time.useUsno = True;
    time.phoneNumber = QStringLiteral("1-202-653-0351,,,").repeated(60);
}

QByteArray Bytes(void (*fill)(ModemSettings &, TimeSettings &))
{
    ModemSettings modem;
    TimeSettings time;
    fill(modem, time);
    return SettingsFileBytes(modem, time);
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

[[noreturn]] void SaveForever(const QString &dir)
{
    ModemSettings modem;
    TimeSettings time;
    for (bool b = true;; b = !b) {
        (b ? FillB : FillA)(modem, time);
        SaveSettings(dir, modem, time);
    }
}

TEST(SettingsSaveKilled, FileIsAlwaysTheWholeOldOrTheWholeNew)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray a = Bytes(FillA);
    const QByteArray b = Bytes(FillB);
    ASSERT_NE(a, b);
    const QString primary = QDir(dir.path()).filePath(QString::fromLatin1(kPrimarySettingsName));
    {
        QFile file(primary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(a);
    }

    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int seenA = 0;
    int seenB = 0;
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            SaveForever(dir.path());
        usleep(useconds_t(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself";

        const QByteArray onDisk = ReadFile(primary);
        ASSERT_TRUE(onDisk == a || onDisk == b)
            << "after kill " << kill << " the file holds " << onDisk.size() << " bytes, neither set";
        (onDisk == a ? seenA : seenB) += 1;
        // Saves go to the primary file while it exists; no secondary appears.
        ASSERT_FALSE(QFile::exists(QDir(dir.path()).filePath(QString::fromLatin1(kSecondarySettingsName))));
    }
    // Both sets were on disk at some kill: the child really was saving.
    EXPECT_GT(seenA, 0);
    EXPECT_GT(seenB, 0);

    // What the kills leave behind still reads.
    ModemSettings modem;
    TimeSettings time;
    EXPECT_TRUE(LoadSettings(dir.path(), modem, time));
}

} // namespace
} // namespace tocksmith
