#pragma once

namespace tocksmith {

class Form1;

// Shows the splash window, then loads the main window; the program then runs
// on window events until its last window closes.
void StartProgram(Form1 &form1);

} // namespace tocksmith
