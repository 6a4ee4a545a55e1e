// Preferences beyond the 28-line settings file, which keeps its layout byte
// for byte: a small INI file beside it, TOCKPREF.INI, written only once a
// preference differs from its built-in value. A file that cannot be read is
// kept aside as TOCKPREF.INI.BAD and the built-in values are used.
#pragma once

#include "context.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace tocksmith {

inline constexpr char kPreferencesName[] = "TOCKPREF.INI";

struct Preferences {
    // Echo the markers of a service that measures the line's delay from
    // them (NIST, TF.583) and take the time from calibrated seconds.
    bool calibrateLineDelay = true;
    // The key of the time service chosen in place of the one the settings
    // file's NIST/USNO line names ("tf583"); empty: that line decides. Kept
    // as written, so that a key this version does not know survives.
    QString service;
    // Each service's numbers after its first, by service key, in the order
    // they are tried ([Numbers] tf583=...; one line, ";" between numbers,
    // as ";" is the one separator no number can hold). Keys of services
    // this version does not know are kept as read.
    QMap<QString, QStringList> furtherNumbers;

    bool operator==(const Preferences &) const = default;
};

// A line of numbers as the file and the options dialog hold it, and back:
// "030 1234; 030 5678". Blanks around each number and empty ones go.
QStringList SplitNumbers(const QString &line);
QString JoinNumbers(const QStringList &numbers);

// The preferences file's path in the settings folder.
QString PreferencesPath(const QString &settingsDir);

// Reads the file; built-in values for anything missing. An unreadable file is
// renamed aside when keepAside is set (the console only reads).
Preferences LoadPreferences(const QString &settingsDir, bool keepAside = true);
// Writes the file, unless it does not exist and every value is built-in.
// False when the file could not be written.
bool SavePreferences(const QString &settingsDir, const Preferences &preferences);

// The preferences as the engine uses them, and back.
void ApplyPreferences(Context &ctx, const Preferences &preferences);
Preferences PreferencesOf(const Context &ctx);

} // namespace tocksmith
