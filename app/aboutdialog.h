// The About window: name, version, the maker's lines, and a button that
// opens Readme.txt from the program's folder with the desktop's viewer.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;

namespace tocksmith {

// The window's and its controls' object names.
namespace aboutdialog {
inline constexpr char Name[] = "About";
namespace controls {
inline constexpr char Version[] = "Label4";
inline constexpr char Ok[] = "Command1";
inline constexpr char Readme[] = "Command2";
} // namespace controls
} // namespace aboutdialog

// "major.minor.revision" of this build.
QString VersionText();

// Readme.txt beside the program, or in the shared data folder of an
// installed program when there is none beside it.
QString ReadmePath(const QString &programDir);

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const QString &programDir, QWidget *parent = nullptr);

    // Fills in the version and centres the window, then shows it.
    void load();
    void openReadme();

    // How a file is handed to the desktop; QDesktopServices by default.
    using UrlOpener = std::function<bool(const QUrl &)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    QString versionText() const;
    QPushButton *okButton() const { return m_ok; }
    QPushButton *readmeButton() const { return m_readme; }

private:
    QString m_programDir;
    UrlOpener m_openUrl;
    QLabel *m_version = nullptr;     // Label4
    QPushButton *m_ok = nullptr;     // Command1
    QPushButton *m_readme = nullptr; // Command2
};

} // namespace tocksmith
