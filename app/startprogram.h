#pragma once

namespace tocksmith {

class MainWindow;

// Shows the splash window, then loads the main window; the program then runs
// on window events until its last window closes.
void StartProgram(MainWindow &mainWindow);

} // namespace tocksmith
