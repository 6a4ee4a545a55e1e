#include "aboutdialog.h"

#include "centrewindow.h"
#include "messagebox.h"
#include "resources.h"
#include "settingsfile.h"
#include "splashwindow.h"
#include "windowlook.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace tocksmith {

QString VersionText()
{
    return QStringLiteral("%1.%2.%3")
        .arg(TOCKSMITH_VERSION_MAJOR)
        .arg(TOCKSMITH_VERSION_MINOR)
        .arg(TOCKSMITH_VERSION_REVISION);
}

QString ReadmePath(const QString &programDir)
{
    const QString beside = QDir(programDir).filePath(QStringLiteral("Readme.txt"));
    const QString installed = InstalledDataDir(programDir);
    if (QFileInfo(beside).isFile() || installed.isEmpty())
        return beside;
    return QDir(installed).filePath(QStringLiteral("Readme.txt"));
}

AboutDialog::AboutDialog(const QString &programDir, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_programDir(programDir),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QLatin1String(aboutdialog::Name));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(DialogIcon());
    setFixedSize(Px(4005), Px(2625));
    setFont(ProgramFont(8.25));
    // The classic grey, with text colours that read on it on any desktop.
    setPalette(FixedBackgroundPalette(kClassicGrey, QApplication::palette()));
    setAutoFillBackground(true);

    const auto label = [this](const QString &text, const QRect &geometry) {
        auto *l = new QLabel(text, this);
        l->setGeometry(geometry);
        return l;
    };
    QLabel *name = label(QStringLiteral("Tocksmith "), TwipsRect(135, 165, 2370, 390));
    name->setFont(ProgramFont(13.5));
    label(QStringLiteral("Version:"), TwipsRect(150, 600, 675, 270));
    m_version = label(QString(), TwipsRect(915, 600, 1215, 210));
    m_version->setObjectName(QLatin1String(aboutdialog::controls::Version));
    label(QStringLiteral("Time by telephone from NIST, USNO or TF.583"), TwipsRect(120, 1095, 3765, 255));
    label(QStringLiteral("Help and notes: see Readme.txt"), TwipsRect(120, 1440, 3255, 255));
    label(NoticeLine(), TwipsRect(120, 1800, 3585, 255));

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    line->setGeometry(QRect(QPoint(Px(-15), Px(2115)), QPoint(Px(3960), Px(2115))));

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QLatin1String(aboutdialog::controls::Ok));
    m_ok->setGeometry(TwipsRect(2730, 150, 1125, 330));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QWidget::close);

    m_readme = new QPushButton(QStringLiteral("&Readme"), this);
    m_readme->setObjectName(QLatin1String(aboutdialog::controls::Readme));
    m_readme->setGeometry(TwipsRect(2730, 570, 1125, 330));
    connect(m_readme, &QPushButton::clicked, this, &AboutDialog::openReadme);
}

void AboutDialog::load()
{
    m_version->setText(VersionText());
    CentreWindow(this);
    show();
}

void AboutDialog::openReadme()
{
    // The desktop's opener may report success for a file that is not there,
    // so a missing file is a failure of its own.
    const QString path = ReadmePath(m_programDir);
    const QString shown = QDir::toNativeSeparators(path);
    const QString failure = QStringLiteral("Unable To Open The Readme File");
    if (!QFileInfo(path).isFile())
        ShowProgramMessage(this, failure, QStringLiteral("%1 does not exist.").arg(shown));
    else if (!m_openUrl(QUrl::fromLocalFile(path)))
        ShowProgramMessage(this, failure,
                           QStringLiteral("The desktop found no program to open %1 (xdg-open, of the package "
                                          "xdg-utils, opens it on Linux).")
                               .arg(shown));
}

QString AboutDialog::versionText() const
{
    return m_version->text();
}

} // namespace tocksmith
