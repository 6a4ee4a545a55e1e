// The About window: the version, OK and Enter, and the Readme button with
// the desktop's opener replaced.
#include "aboutdialog.h"
#include "messagecapture.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        about = new AboutDialog(dir.path());
        about->setUrlOpener([this](const QUrl &url) {
            opened << url;
            return openerSucceeds;
        });
        about->load();
    }
    void TearDown() override { delete about.data(); }
    void writeReadme()
    {
        QFile f(QDir(dir.path()).filePath("Readme.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("readme\r\n");
    }

    QTemporaryDir dir;
    QPointer<AboutDialog> about;
    QList<QUrl> opened;
    bool openerSucceeds = true;
};

TEST_F(AboutDialogTest, ShowsTheVersionOfThisBuild)
{
    EXPECT_EQ(about->versionText(), QStringLiteral("1.2.1"));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
    EXPECT_FALSE(about->isModal());
    EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(AboutDialogTest, ReadmeFromTheProgramsFolderIsHandedToTheDesktop)
{
    writeReadme();
    const auto shown = test::AnswerMessages([this] { about->readmeButton()->click(); });
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QDir(dir.path()).filePath("Readme.txt")));
}

TEST_F(AboutDialogTest, ReadmeFailureIsReportedAndTheWindowStays)
{
    const QString path = QDir::toNativeSeparators(QDir(dir.path()).filePath("Readme.txt"));
    // The reason under the message names the file, and what to install
    // when the desktop had nothing to open it with.
    const struct {
        bool fileThere;
        bool openerSucceeds;
        QString reason;
    } failures[] = {
        {false, true, path + QStringLiteral(" does not exist.")},
        {true, false,
         QStringLiteral("The desktop found no program to open %1 (xdg-open, of the package xdg-utils, opens "
                        "it on Linux).")
             .arg(path)},
    };
    for (const auto &f : failures) {
        if (f.fileThere)
            writeReadme();
        openerSucceeds = f.openerSucceeds;
        const auto shown = test::AnswerMessages([this] { about->readmeButton()->click(); });
        test::ExpectProgramMessage(shown, QStringLiteral("Unable To Open The Readme File"));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].informativeText, f.reason);
        ASSERT_FALSE(about.isNull());
        EXPECT_TRUE(about->isVisible());
    }
}

#ifndef Q_OS_WIN
TEST(ReadmePathTest, BesideTheProgramFirstThenTheInstalledDataFolder)
{
    // <root>/bin is the program's folder; <root>/share/tocksmith is where an
    // installed program's shared files live.
    const struct {
        const char *name;
        bool beside;
        bool dataFolder; // share/tocksmith exists
        bool inData;     // and holds Readme.txt
        const char *expected;
    } cases[] = {
        {"build or copied folder", true, false, false, "bin/Readme.txt"},
        {"installed", false, true, true, "share/tocksmith/Readme.txt"},
        {"beside wins over installed", true, true, true, "bin/Readme.txt"},
        {"installed without a Readme", false, true, false, "share/tocksmith/Readme.txt"},
        {"neither", false, false, false, "bin/Readme.txt"},
    };
    for (const auto &c : cases) {
        QTemporaryDir root;
        const QDir dir(root.path());
        ASSERT_TRUE(dir.mkpath("bin"));
        if (c.beside)
            QFile(dir.filePath("bin/Readme.txt")).open(QIODevice::WriteOnly);
        if (c.dataFolder) {
            ASSERT_TRUE(dir.mkpath("share/tocksmith"));
        }
        if (c.inData)
            QFile(dir.filePath("share/tocksmith/Readme.txt")).open(QIODevice::WriteOnly);
        const QDir real(dir.canonicalPath()); // the data folder is named canonically
        EXPECT_EQ(ReadmePath(real.filePath("bin")), real.filePath(c.expected)) << c.name;
    }
}
#else
TEST(ReadmePathTest, BesideTheProgramFirstThenTheInstalledDataFolder)
{
    // On Windows the installer puts Readme.txt beside the program, in
    // Program Files as in a portable copy: no other folder is looked in.
    QTemporaryDir root;
    const QDir dir(QDir(root.path()).canonicalPath());
    ASSERT_TRUE(dir.mkpath("Program Files/Tocksmith"));
    ASSERT_TRUE(dir.mkpath("share/tocksmith"));
    QFile(dir.filePath("share/tocksmith/Readme.txt")).open(QIODevice::WriteOnly);
    const QByteArray saved = qgetenv("ProgramFiles");
    qputenv("ProgramFiles", QDir::toNativeSeparators(dir.filePath("Program Files")).toLocal8Bit());
    EXPECT_EQ(ReadmePath(dir.filePath("Program Files/Tocksmith")),
              dir.filePath("Program Files/Tocksmith/Readme.txt"));
    qputenv("ProgramFiles", saved);
    ASSERT_TRUE(dir.mkpath("bin"));
    EXPECT_EQ(ReadmePath(dir.filePath("bin")), dir.filePath("bin/Readme.txt"));
}
#endif

TEST_F(AboutDialogTest, OkAndEnterClose)
{
    QTest::keyClick(about, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());

    about = new AboutDialog(dir.path());
    about->load();
    about->okButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
}

} // namespace
} // namespace tocksmith
