// The window program's command line: --version and --help answer on standard
// output and end the program before any window (or display) is needed;
// --history shows the history window instead of the main window. Qt's own
// options are left to Qt; anything else is a usage error, told before any
// window is needed too.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tocksmith {

// The text of --help; readmePath is where the About window's Readme button
// looks.
QString ProgramHelpText(const QString &readmePath);

// The usage error of a command line: an option neither this program's nor
// Qt's own (-platform, -style, -reverse...), or an argument that is no
// option; empty when there is none.
QString ProgramArgumentsError(const QStringList &arguments);

// When the arguments ask for --version or --help: prints the answer and
// returns the exit status; for a usage error prints its line and a hint to
// --help on standard error and returns 2. Otherwise returns nothing and
// prints nothing.
std::optional<int> AnswerInformationOptions(int &argc, char *argv[]);

// Whether the arguments ask for the history window alone.
bool AsksForHistory(int argc, char *argv[]);

} // namespace tocksmith
