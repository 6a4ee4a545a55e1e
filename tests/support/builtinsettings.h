// Settings files for tests: the built-in values, changed where a test needs
// them, as the program writes them.
#pragma once

#include "records.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace tocksmith::test {

using SettingsEdit = std::function<void(ModemSettings &, TimeSettings &)>;

// The file of the built-in settings after edit.
QByteArray BuiltInSettingsBytes(const SettingsEdit &edit = {});

// Writes that file to path; returns the bytes written, empty when the file
// could not be written.
QByteArray WriteSettingsFile(const QString &path, const SettingsEdit &edit = {});

// Chooses the service of that key ("nist", "usno", "tf583") as Options → Time
// leaves it: the file's line and the service's number in `time`, and, for a
// service that line cannot name, the preference in dir's TOCKPREF.INI.
// False when the preferences could not be written.
bool ChooseServiceAsOptionsDo(const QString &dir, const QString &key, TimeSettings &time);

} // namespace tocksmith::test
