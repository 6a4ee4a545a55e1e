#include "settingsfile.h"

#include "clock.h"
#include "sessionstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace tocksmith {

namespace {

// Reads path into the records in file order, storing each value as it comes.
bool ReadSettingsFile(const QString &path, ModemSettings &modem, TimeSettings &time)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Anything behind line 28 is ignored, so never read more than 28 lines of
    // the longest accepted length can take.
    const qint64 cap = kSettingsLineCount * (kMaxSettingsLineLength + 2);
    QByteArray data = file.read(cap);
    const bool truncated = data.size() == cap && !file.atEnd();
    file.close();
    return ReadSettingsBytes(std::move(data), truncated, modem, time);
}

QString FileToWrite(const QString &settingsDir)
{
    const QString primary = SettingsPath(settingsDir, kPrimarySettingsName);
    return FileExists(primary) ? primary : SettingsPath(settingsDir, kSecondarySettingsName);
}

// A copy that also replaces a destination of 0 bytes, which counts as absent.
bool CopyReplacing(const QString &from, const QString &to)
{
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::copy(from, to);
}

void processPendingEvents(Context &ctx)
{
    ctx.devices.pump.processEvents();
}

} // namespace

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

QString SettingsPath(const QString &settingsDir, const QString &name)
{
    return QDir(settingsDir).filePath(name);
}

QString SettingsFileToRead(const QString &settingsDir)
{
    const QString primary = SettingsPath(settingsDir, kPrimarySettingsName);
    if (FileExists(primary))
        return primary;
    const QString secondary = SettingsPath(settingsDir, kSecondarySettingsName);
    if (FileExists(secondary))
        return secondary;
    return {};
}

bool LoadSettings(const QString &settingsDir, ModemSettings &modem, TimeSettings &time)
{
    const QString path = SettingsFileToRead(settingsDir);
    return !path.isEmpty() && ReadSettingsFile(path, modem, time);
}

bool SaveSettings(const QString &settingsDir, const ModemSettings &modem, const TimeSettings &time,
                  QString *problem)
{
    // Written beside the old file and renamed over it: a crash or a full disk
    // leaves the old settings in place instead of an empty file.
    const QString path = FileToWrite(settingsDir);
    const QByteArray bytes = SettingsFileBytes(modem, time);
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!saved && problem)
        *problem = QStringLiteral("The settings could not be saved to %1: %2")
                       .arg(QDir::toNativeSeparators(path), file.errorString());
    return saved;
}

bool OpenSettingsAtStartup(Context &ctx)
{
    ctx.newInstallation = false;
    const QString primary = SettingsPath(ctx.settingsDir, kPrimarySettingsName);
    const QString secondary = SettingsPath(ctx.settingsDir, kSecondarySettingsName);
    const QString templ = SettingsPath(ctx.settingsDir, kTemplateSettingsName);

    if (FileExists(templ)) {
        if (!FileExists(primary)) {
            if (FileExists(secondary)) {
                CopyReplacing(secondary, primary);
                // What the read could not take is written over by the save:
                // keep the file aside first, as start-up does.
                if (!LoadSettings(ctx.settingsDir, ctx.modemSettings, ctx.timeSettings))
                    KeepUnreadableSettings(ctx.settingsDir);
                SaveSettings(ctx.settingsDir, ctx.modemSettings, ctx.timeSettings);
                processPendingEvents(ctx);
                // Only once the primary holds the settings may the secondary
                // go; otherwise a failed copy would lose them.
                if (FileExists(primary))
                    QFile::remove(secondary);
                processPendingEvents(ctx);
            } else {
                const bool copied = CopyReplacing(templ, primary);
                processPendingEvents(ctx);
                // The template is the only copy of what the installation
                // ships: it stays for the next start, and this run goes on
                // with the built-in values.
                if (!copied)
                    return false;
                ctx.newInstallation = true;
            }
        }
        QFile::remove(templ);
        processPendingEvents(ctx);
    } else if (!FileExists(primary) && !FileExists(secondary)) {
        // An installed program's template is shared by every user and lives
        // in a folder they cannot write: it is copied, never moved.
        for (const QString &dir : ctx.settingsTemplateDirs) {
            const QString shared = QDir(dir).filePath(QLatin1String(kTemplateSettingsName));
            if (!FileExists(shared))
                continue;
            if (CopyReplacing(shared, primary))
                ctx.newInstallation = True;
            processPendingEvents(ctx);
            break;
        }
    }
    return LoadSettings(ctx.settingsDir, ctx.modemSettings, ctx.timeSettings);
}

void KeepUnreadableSettings(const QString &settingsDir)
{
    const QString path = FileToWrite(settingsDir);
    if (FileExists(path))
        CopyReplacing(path, path + QLatin1String(kUnreadableSuffix));
}

bool LoadSettingsAtStartup(Context &ctx)
{
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    ResetSession(ctx.devices.view, ctx.session);
    if (!OpenSettingsAtStartup(ctx)) {
        SetModemDefaults(ctx.modemSettings);
        SetTimeDefaults(ctx.timeSettings);
        ResetSession(ctx.devices.view, ctx.session);
        // A template still there could not become the primary: saving the
        // built-in values would make them the settings at the next start in
        // its place.
        if (!FileExists(SettingsPath(ctx.settingsDir, kTemplateSettingsName))) {
            KeepUnreadableSettings(ctx.settingsDir);
            SaveSettings(ctx.settingsDir, ctx.modemSettings, ctx.timeSettings);
        }
        return true;
    }
    return ctx.newInstallation;
}

bool WithinWindowsFolders(const QString &path, const QStringList &folders)
{
    const auto normal = [](QString p) {
        p.replace(u'\\', u'/');
        p = QDir::cleanPath(p).toCaseFolded();
        return p.endsWith(u'/') ? p : p + u'/';
    };
    const QString inside = normal(path);
    for (const QString &folder : folders) {
        if (!folder.isEmpty() && inside.startsWith(normal(folder)))
            return true;
    }
    return false;
}

QStringList ProgramFilesFolders()
{
    QStringList folders;
    for (const char *name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        const QString folder = qEnvironmentVariable(name);
        if (!folder.isEmpty())
            folders << folder;
    }
    return folders;
}

QString InstalledDataDir(const QString &programDir)
{
    if (programDir.isEmpty())
        return {};
#ifdef Q_OS_WIN
    // The installer puts the program and its shared files together in
    // Program Files; a portable copy is anywhere else.
    if (!WithinWindowsFolders(programDir, ProgramFilesFolders()))
        return {};
    const QFileInfo data(programDir);
#else
    const QFileInfo data(QDir(programDir).filePath(QStringLiteral(TOCKSMITH_DATA_FROM_BIN)));
#endif
    return data.isDir() ? data.canonicalFilePath() : QString();
}

QString PerUserSettingsDir()
{
#ifdef Q_OS_WIN
    // %APPDATA%\Tocksmith: it roams with the user's profile, as settings do.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#else
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
#endif
}

QStringList DefaultSettingsTemplateDirs()
{
    const QString data = InstalledDataDir(QCoreApplication::applicationDirPath());
    return data.isEmpty() ? QStringList() : QStringList{data};
}

QString SettingsDirFor(const QString &programDir)
{
    // An installed program's folder is shared by every user (and writable by
    // root, or by a program run as administrator, whose settings would land
    // among the system's programs).
    if (!InstalledDataDir(programDir).isEmpty())
        return SettingsDirFor(QString());
    // A probe file tells more than permission bits: it also catches read-only
    // mounts and folders that do not exist.
    if (!programDir.isEmpty() && QFileInfo(programDir).isDir()) {
        QTemporaryFile probe(QDir(programDir).filePath(QStringLiteral(".tocksmith-XXXXXX")));
        if (probe.open())
            return programDir;
    }
    const QString perUser = PerUserSettingsDir();
    QDir().mkpath(perUser);
    return perUser;
}

QString DefaultSettingsDir()
{
    return SettingsDirFor(QCoreApplication::applicationDirPath());
}

bool SeedSettingsDir(const QString &settingsDir, const QString &programDir)
{
    if (settingsDir.isEmpty() || programDir.isEmpty())
        return false;
    const QFileInfo to(settingsDir);
    const QFileInfo from(programDir);
    if (!to.isDir() || !from.isDir() || to.canonicalFilePath() == from.canonicalFilePath())
        return false;
    const char *const names[] = {kPrimarySettingsName, kSecondarySettingsName, kTemplateSettingsName};
    for (const char *name : names) {
        if (FileExists(QDir(settingsDir).filePath(QLatin1String(name))))
            return false; // the per-user settings are under way
    }
    bool copied = false;
    for (const char *name : names) {
        const QString source = QDir(programDir).filePath(QLatin1String(name));
        if (FileExists(source))
            copied = CopyReplacing(source, QDir(settingsDir).filePath(QLatin1String(name))) || copied;
    }
    return copied;
}

} // namespace tocksmith
