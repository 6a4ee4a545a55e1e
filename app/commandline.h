// The window program's command line: --version and --help answer on standard
// output and end the program before any window (or display) is needed;
// --history shows the history window instead of the main window. Anything
// else is left to Qt.
#pragma once

#include <QString>
#include <optional>

namespace tocksmith {

// The text of --help; readmePath is where the About window's Readme button
// looks.
QString ProgramHelpText(const QString &readmePath);

// When the arguments ask for --version or --help: prints the answer and
// returns the exit status. Otherwise returns nothing and prints nothing.
std::optional<int> AnswerInformationOptions(int &argc, char *argv[]);

// Whether the arguments ask for the history window alone.
bool AsksForHistory(int argc, char *argv[]);

} // namespace tocksmith
