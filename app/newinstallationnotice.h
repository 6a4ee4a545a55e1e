// The new-installation warning: a small window above all others that asks
// the user to configure the modem.
#pragma once

#include <QDialog>

namespace tocksmith {

class Form3 : public QDialog {
    Q_OBJECT
public:
    explicit Form3(QWidget *parent = nullptr);

    // Shows it on top, centred; it does not block other windows.
    void load();
};

} // namespace tocksmith
