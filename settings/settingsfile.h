// The settings files on disk and what start-up does with them. The lines
// inside a file and the records they hold are settingsformat.h; a file that
// cannot be read fails the read, which start-up answers with the built-in
// values.
//
// Three files live in the settings folder: TOCKSET.TKD (primary), TOCKSET.TKR
// (secondary, used while no primary exists) and TOCKSET.TKT (the template a
// new installation ships, turned into the primary at the first start). A file
// of 0 bytes counts as absent.
#pragma once

#include "context.h"
#include "settingsformat.h"

#include <QString>
#include <QStringList>

namespace tocksmith {

inline constexpr char kPrimarySettingsName[] = "TOCKSET.TKD";
inline constexpr char kSecondarySettingsName[] = "TOCKSET.TKR";
inline constexpr char kTemplateSettingsName[] = "TOCKSET.TKT";
// Suffix of the copy kept of a settings file that could not be read.
inline constexpr char kUnreadableSuffix[] = ".BAD";

// True when path names a file whose length is known and greater than 0.
bool FileExists(const QString &path);

// Path of a file in the settings folder.
QString SettingsPath(const QString &settingsDir, const QString &name);

// The file LoadSettings reads: TOCKSET.TKD, else TOCKSET.TKR; empty when
// neither exists.
QString SettingsFileToRead(const QString &settingsDir);

// Reads TOCKSET.TKD, else TOCKSET.TKR, of settingsDir into the records,
// storing each value as soon as it is read. True when all 28 lines were read;
// on failure the fields read before it keep their new values.
bool LoadSettings(const QString &settingsDir, ModemSettings &modem, TimeSettings &time);

// Writes both records to TOCKSET.TKD of settingsDir if it exists, else to
// TOCKSET.TKR. The file on disk is always either the whole old or the whole
// new one. Returns false when the file could not be written; problem then
// receives "The settings could not be saved to <path>: <reason>".
bool SaveSettings(const QString &settingsDir, const ModemSettings &modem, const TimeSettings &time,
                  QString *problem = nullptr);

// The start-up routines below take the whole context: they fill both
// records from the settings folder, copy files from its templates, process
// pending events after each copy and reset the session.

// Turns a template or a secondary file into the primary one, then reads the
// settings as LoadSettings does. Sets newInstallation when the primary was
// made from the template. With no settings file in the folder, the first
// TOCKSET.TKT of ctx.settingsTemplateDirs is copied in as the primary. A
// secondary that cannot be read is kept aside (see KeepUnreadableSettings)
// before the save writes over its copy. Processes pending events after each
// copy and delete.
bool OpenSettingsAtStartup(Context &ctx);

// Keeps the file that SaveSettings would write, when it has content, as
// "<name>.BAD" beside it, replacing an older copy. Start-up calls it before the
// built-in values are written over a file that could not be read.
void KeepUnreadableSettings(const QString &settingsDir);

// The settings at start-up: built-in values, session reset, then the files.
// When no settings could be read, the unreadable file is kept aside and the
// built-in values are saved. Returns true when the new-installation warning
// must be shown.
bool LoadSettingsAtStartup(Context &ctx);

// The shared data folder (Readme.txt, the settings template) of a program
// installed in <prefix>/bin, found as <prefix>/share/tocksmith from
// programDir; on Windows, programDir itself when it lies in a Program Files
// folder, where the installer puts the program with its files. Empty for a
// program that runs from a folder of its own (a build folder, a copied
// folder: on Windows, a portable copy).
QString InstalledDataDir(const QString &programDir);
// Whether path is one of the folders or inside one, compared as Windows
// compares paths: without regard to case, with / and \ alike.
bool WithinWindowsFolders(const QString &path, const QStringList &folders);
// The Program Files folders this process's environment names (Windows).
QStringList ProgramFilesFolders();
// The per-user settings folder: ~/.config/Tocksmith on Linux,
// %APPDATA%\Tocksmith on Windows (not created here).
QString PerUserSettingsDir();
// The folders whose TOCKSET.TKT seeds a new per-user settings folder: the
// running program's installed data folder, if it is installed.
QStringList DefaultSettingsTemplateDirs();

// The folder for the settings files: programDir when files can be created
// there and it is no installed program's folder, otherwise the per-user
// folder (created if need be).
QString SettingsDirFor(const QString &programDir);
// SettingsDirFor the folder that holds the running program.
QString DefaultSettingsDir();

// When settingsDir is not programDir and holds none of the three settings
// files, copies those that programDir holds into it, so that start-up applies
// its usual rules to the files an installation left beside the program in a
// folder it cannot write. Returns true when a file was copied.
bool SeedSettingsDir(const QString &settingsDir, const QString &programDir);

} // namespace tocksmith
