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
    void TearDown() override
    {
        delete about.data();
    }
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
    const struct {
        bool fileThere;
        bool openerSucceeds;
    } failures[] = {{false, true}, {true, false}};
    for (const auto &f : failures) {
        if (f.fileThere)
            writeReadme();
        openerSucceeds = f.openerSucceeds;
        const auto shown = test::AnswerMessages([this] { about->readmeButton()->click(); });
        test::ExpectProgramMessage(shown, QStringLiteral("Unable To Open The Readme File"));
        ASSERT_FALSE(about.isNull());
        EXPECT_TRUE(about->isVisible());
    }
}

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
