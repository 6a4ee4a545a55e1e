// The splash window: on top of everything, centred, and gone 3000 ms after
// it was shown.
#pragma once

#include <QTimer>
#include <QWidget>

namespace tocksmith {

// The window's and its controls' object names.
namespace splashwindow {
inline constexpr char Name[] = "splash";
namespace controls {
inline constexpr char Picture[] = "Image1";
inline constexpr char Timer[] = "Timer1";
} // namespace controls
} // namespace splashwindow

// The maker's notice line, shared with the About window.
QString NoticeLine();

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget *parent = nullptr);

    // Shows the window and starts its 3000 ms.
    void load();

private:
    QTimer m_timer{this}; // Timer1
};

} // namespace tocksmith
