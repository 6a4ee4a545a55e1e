#include "startprogram.h"

#include "mainwindow.h"
#include "splashwindow.h"

namespace tocksmith {

void StartProgram(MainWindow &mainWindow)
{
    auto *splash = new SplashWindow;
    splash->load();
    mainWindow.load();
}

} // namespace tocksmith
