// The new-installation warning: a small window above all others that asks
// the user to configure the modem.
#pragma once

#include <QDialog>

namespace tocksmith {

// The window's and its controls' object names.
namespace newinstallationnotice {
inline constexpr char Name[] = "Form3";
namespace controls {
inline constexpr char Message[] = "Label1";
inline constexpr char Ok[] = "Command1";
} // namespace controls
} // namespace newinstallationnotice

class NewInstallationNotice : public QDialog {
    Q_OBJECT
public:
    explicit NewInstallationNotice(QWidget *parent = nullptr);

    // Shows it on top, centred; it does not block other windows.
    void load();
};

} // namespace tocksmith
