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

#include <optional>

namespace tocksmith {

namespace {

constexpr int SettingsLineCount = 28;

// Reads the file the way the format is defined: a field read takes the text up
// to the next comma or line end (the rest of a split line is what the next
// read gets); a whole-line read takes what is left of the line. CR LF, a lone
// LF and a lone CR all end a line, so a file edited on any system reads.
class SettingsReader {
public:
    explicit SettingsReader(QByteArray data, bool truncated)
        : m_data(std::move(data)), m_truncated(truncated)
    {
    }

    std::optional<QByteArray> readField()
    {
        if (!m_inLine && !startLine())
            return std::nullopt;
        while (m_pos < m_lineEnd && (m_data[m_pos] == ' ' || m_data[m_pos] == '\t'))
            ++m_pos;
        const qsizetype comma = m_data.indexOf(',', m_pos);
        if (comma >= 0 && comma < m_lineEnd) {
            QByteArray field = m_data.mid(m_pos, comma - m_pos);
            m_pos = comma + 1;
            return field;
        }
        return takeRestOfLine();
    }

    std::optional<QByteArray> readWholeLine()
    {
        if (!m_inLine && !startLine())
            return std::nullopt;
        return takeRestOfLine();
    }

private:
    bool startLine()
    {
        if (m_pos >= m_data.size())
            return false; // past the end of the file
        qsizetype end = m_pos;
        const qsizetype limit = std::min(m_data.size(), m_pos + MaxSettingsLineLength + 1);
        while (end < limit && m_data[end] != '\r' && m_data[end] != '\n')
            ++end;
        if (end - m_pos > MaxSettingsLineLength)
            return false;
        if (end == m_data.size() && m_truncated)
            return false; // the line runs on beyond what was read: too long
        m_lineEnd = end;
        m_inLine = true;
        return true;
    }

    QByteArray takeRestOfLine()
    {
        QByteArray rest = m_data.mid(m_pos, m_lineEnd - m_pos);
        m_pos = m_lineEnd;
        if (m_pos < m_data.size() && m_data[m_pos] == '\r')
            ++m_pos;
        if (m_pos < m_data.size() && m_data[m_pos] == '\n')
            ++m_pos;
        m_inLine = false;
        return rest;
    }

    QByteArray m_data;
    bool m_truncated;
    qsizetype m_pos = 0;
    qsizetype m_lineEnd = 0;
    bool m_inLine = false;
};

QByteArray trimBlanks(QByteArray field)
{
    while (!field.isEmpty() && (field.back() == ' ' || field.back() == '\t'))
        field.chop(1);
    return field;
}

std::optional<qint16> toInteger(const QByteArray &raw)
{
    const QByteArray text = trimBlanks(raw);
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == '-';
    if (negative)
        ++i;
    if (i == text.size())
        return std::nullopt;
    qint32 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 32768)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 32767)
        return std::nullopt;
    return static_cast<qint16>(value);
}

std::optional<VbBool> toBoolean(const QByteArray &raw)
{
    const QByteArray text = trimBlanks(raw).toLower();
    if (text == "true")
        return True;
    if (text == "false")
        return False;
    return std::nullopt;
}

bool readInteger(SettingsReader &in, qint16 &field)
{
    const auto raw = in.readField();
    const auto value = raw ? toInteger(*raw) : std::nullopt;
    if (!value)
        return false;
    field = *value;
    return true;
}

bool readBoolean(SettingsReader &in, VbBool &field)
{
    const auto raw = in.readField();
    const auto value = raw ? toBoolean(*raw) : std::nullopt;
    if (!value)
        return false;
    field = *value;
    return true;
}

bool readText(SettingsReader &in, QString &field)
{
    const auto raw = in.readWholeLine();
    if (!raw)
        return false;
    field = QString::fromLatin1(*raw);
    return true;
}

// Reads path into the records in file order, storing each value as it comes.
bool readSettingsFile(Context &ctx, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Anything behind line 28 is ignored, so never read more than 28 lines of
    // the longest accepted length can take.
    const qint64 cap = SettingsLineCount * (MaxSettingsLineLength + 2);
    QByteArray data = file.read(cap);
    const bool truncated = data.size() == cap && !file.atEnd();
    file.close();

    SettingsReader in(std::move(data), truncated);
    ModemSettings &m = ctx.modemSettings;
    TimeSettings &t = ctx.timeSettings;
    return readBoolean(in, m.toneDialling)
        && readBoolean(in, m.toneDiallingDefault)
        && readInteger(in, m.modemValue1)
        && readInteger(in, m.modemValue1Default)
        && readInteger(in, m.modemValue2)
        && readInteger(in, m.modemValue2Default)
        && readInteger(in, m.modemValue3)
        && readInteger(in, m.modemValue3Default)
        && readInteger(in, m.comPort)
        && readInteger(in, m.comPortDefault)
        && readInteger(in, m.modemValue4)
        && readInteger(in, m.modemValue4Default)
        && readText(in, m.initString)
        && readText(in, m.initStringDefault)
        && readText(in, m.hangupString)
        && readText(in, m.hangupStringDefault)
        && readText(in, m.portSettings)
        && readText(in, m.portSettingsDefault)
        && readInteger(in, t.zoneOffset)
        && readInteger(in, t.zoneOffsetDefault)
        && readInteger(in, t.daylightSaving)
        && readInteger(in, t.daylightSavingDefault)
        && readBoolean(in, t.useUsno)
        && readBoolean(in, t.useUsnoDefault)
        && readText(in, t.phoneNumber)
        && readText(in, t.phoneNumberDefault)
        && readText(in, t.nistPhoneNumber)
        && readText(in, t.usnoPhoneNumber);
}

QString fileToWrite(const Context &ctx)
{
    const QString primary = SettingsPath(ctx, PrimarySettingsName);
    return FileExists(primary) ? primary : SettingsPath(ctx, SecondarySettingsName);
}

// A copy that also replaces a destination of 0 bytes, which counts as absent.
bool copyReplacing(const QString &from, const QString &to)
{
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::copy(from, to);
}

void processPendingEvents(Context &ctx)
{
    if (ctx.pump)
        ctx.pump->processEvents();
}

} // namespace

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

QString SettingsPath(const Context &ctx, const QString &name)
{
    return QDir(ctx.settingsDir).filePath(name);
}

QString SettingsFileToRead(const Context &ctx)
{
    const QString primary = SettingsPath(ctx, PrimarySettingsName);
    if (FileExists(primary))
        return primary;
    const QString secondary = SettingsPath(ctx, SecondarySettingsName);
    if (FileExists(secondary))
        return secondary;
    return {};
}

bool LoadSettings(Context &ctx)
{
    const QString path = SettingsFileToRead(ctx);
    return !path.isEmpty() && readSettingsFile(ctx, path);
}

QByteArray SettingsFileBytes(const ModemSettings &m, const TimeSettings &t)
{
    QByteArray out;
    const auto boolean = [&out](VbBool v) { out += v ? "True\r\n" : "False\r\n"; };
    const auto integer = [&out](qint16 v) { out += QByteArray::number(v) + "\r\n"; };
    const auto text = [&out](const QString &v) { out += v.toLatin1() + "\r\n"; };
    boolean(m.toneDialling);
    boolean(m.toneDiallingDefault);
    integer(m.modemValue1);
    integer(m.modemValue1Default);
    integer(m.modemValue2);
    integer(m.modemValue2Default);
    integer(m.modemValue3);
    integer(m.modemValue3Default);
    integer(m.comPort);
    integer(m.comPortDefault);
    integer(m.modemValue4);
    integer(m.modemValue4Default);
    text(m.initString);
    text(m.initStringDefault);
    text(m.hangupString);
    text(m.hangupStringDefault);
    text(m.portSettings);
    text(m.portSettingsDefault);
    integer(t.zoneOffset);
    integer(t.zoneOffsetDefault);
    integer(t.daylightSaving);
    integer(t.daylightSavingDefault);
    boolean(t.useUsno);
    boolean(t.useUsnoDefault);
    text(t.phoneNumber);
    text(t.phoneNumberDefault);
    text(t.nistPhoneNumber);
    text(t.usnoPhoneNumber);
    return out;
}

bool SaveSettings(Context &ctx, QString *problem)
{
    // Written beside the old file and renamed over it: a crash or a full disk
    // leaves the old settings in place instead of an empty file.
    const QString path = fileToWrite(ctx);
    const QByteArray bytes = SettingsFileBytes(ctx.modemSettings, ctx.timeSettings);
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
    const QString primary = SettingsPath(ctx, PrimarySettingsName);
    const QString secondary = SettingsPath(ctx, SecondarySettingsName);
    const QString templ = SettingsPath(ctx, TemplateSettingsName);

    if (FileExists(templ)) {
        if (!FileExists(primary)) {
            if (FileExists(secondary)) {
                copyReplacing(secondary, primary);
                // What the read could not take is written over by the save:
                // keep the file aside first, as start-up does.
                if (!LoadSettings(ctx))
                    KeepUnreadableSettings(ctx);
                SaveSettings(ctx);
                processPendingEvents(ctx);
                // Only once the primary holds the settings may the secondary
                // go; otherwise a failed copy would lose them.
                if (FileExists(primary))
                    QFile::remove(secondary);
                processPendingEvents(ctx);
            } else {
                const bool copied = copyReplacing(templ, primary);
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
            const QString shared = QDir(dir).filePath(QLatin1String(TemplateSettingsName));
            if (!FileExists(shared))
                continue;
            if (copyReplacing(shared, primary))
                ctx.newInstallation = True;
            processPendingEvents(ctx);
            break;
        }
    }
    return LoadSettings(ctx);
}

void KeepUnreadableSettings(Context &ctx)
{
    const QString path = fileToWrite(ctx);
    if (FileExists(path))
        copyReplacing(path, path + QLatin1String(UnreadableSuffix));
}

bool LoadSettingsAtStartup(Context &ctx)
{
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    ResetSession(ctx);
    if (!OpenSettingsAtStartup(ctx)) {
        SetModemDefaults(ctx.modemSettings);
        SetTimeDefaults(ctx.timeSettings);
        ResetSession(ctx);
        // A template still there could not become the primary: saving the
        // built-in values would make them the settings at the next start in
        // its place.
        if (!FileExists(SettingsPath(ctx, TemplateSettingsName))) {
            KeepUnreadableSettings(ctx);
            SaveSettings(ctx);
        }
        return true;
    }
    return ctx.newInstallation;
}

QString InstalledDataDir(const QString &programDir)
{
    if (programDir.isEmpty())
        return {};
    const QFileInfo data(QDir(programDir).filePath(QStringLiteral(TOCKSMITH_DATA_FROM_BIN)));
    return data.isDir() ? data.canonicalFilePath() : QString();
}

QStringList DefaultSettingsTemplateDirs()
{
    const QString data = InstalledDataDir(QCoreApplication::applicationDirPath());
    return data.isEmpty() ? QStringList() : QStringList{data};
}

QString SettingsDirFor(const QString &programDir)
{
    // An installed program's folder is shared by every user (and writable by
    // root, whose settings would land among the system's programs).
    if (!InstalledDataDir(programDir).isEmpty())
        return SettingsDirFor(QString());
    // A probe file tells more than permission bits: it also catches read-only
    // mounts and folders that do not exist.
    if (!programDir.isEmpty() && QFileInfo(programDir).isDir()) {
        QTemporaryFile probe(QDir(programDir).filePath(QStringLiteral(".tocksmith-XXXXXX")));
        if (probe.open())
            return programDir;
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return config;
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
    const char *const names[] = {PrimarySettingsName, SecondarySettingsName, TemplateSettingsName};
    for (const char *name : names) {
        if (FileExists(QDir(settingsDir).filePath(QLatin1String(name))))
            return false; // the per-user settings are under way
    }
    bool copied = false;
    for (const char *name : names) {
        const QString source = QDir(programDir).filePath(QLatin1String(name));
        if (FileExists(source))
            copied = copyReplacing(source, QDir(settingsDir).filePath(QLatin1String(name))) || copied;
    }
    return copied;
}

} // namespace tocksmith
