// The splash window: on top of everything, centred, and gone 3000 ms after
// it was shown.
#pragma once

#include <QTimer>
#include <QWidget>

namespace tocksmith {

// The maker's notice line, shared with the About window.
QString NoticeLine();

class Splash : public QWidget {
    Q_OBJECT
public:
    explicit Splash(QWidget *parent = nullptr);

    // Shows the window and starts its 3000 ms.
    void load();

private:
    QTimer m_timer; // Timer1
};

} // namespace tocksmith
