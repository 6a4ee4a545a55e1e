#include "preferences.h"

#include "settingsfile.h"

#include <QFile>
#include <QSettings>

namespace tocksmith {

namespace {

constexpr char kCalibrateKey[] = "Modem/CalibrateLineDelay";
constexpr char kServiceKey[] = "Time/Service";
constexpr char kNumbersGroup[] = "Numbers";
constexpr QChar kNumberSeparator = u';';

// A value QSettings reads from an INI file as text; anything but the two
// words it writes makes the file unreadable.
std::optional<bool> ReadBool(const QSettings &file, const char *key, bool fallback)
{
    if (!file.contains(QLatin1String(key)))
        return fallback;
    const QString text = file.value(QLatin1String(key)).toString().trimmed().toLower();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

void KeepAside(const QString &path)
{
    const QString aside = path + QLatin1String(kUnreadableSuffix);
    QFile::remove(aside);
    QFile::rename(path, aside);
}

// QSettings writes the line in quotes, as an unquoted ";" would start a
// comment there; an unquoted line edited by hand that holds a "," comes back
// cut at it, and is joined again.
QMap<QString, QStringList> ReadNumbers(QSettings &file)
{
    QMap<QString, QStringList> numbers;
    file.beginGroup(QLatin1String(kNumbersGroup));
    for (const QString &key : file.childKeys()) {
        const QVariant value = file.value(key);
        const QString line =
            value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
        if (const QStringList list = SplitNumbers(line); !list.isEmpty())
            numbers.insert(key.toLower(), list);
    }
    file.endGroup();
    return numbers;
}

} // namespace

QStringList SplitNumbers(const QString &line)
{
    QStringList numbers;
    for (const QString &part : line.split(kNumberSeparator)) {
        if (const QString number = part.trimmed(); !number.isEmpty())
            numbers << number;
    }
    return numbers;
}

QString JoinNumbers(const QStringList &numbers)
{
    return numbers.join(QStringLiteral("; "));
}

QString PreferencesPath(const Context &ctx)
{
    return SettingsPath(ctx, QLatin1String(kPreferencesName));
}

Preferences LoadPreferences(const Context &ctx, bool keepAside)
{
    const Preferences builtIn;
    const QString path = PreferencesPath(ctx);
    if (!QFile::exists(path))
        return builtIn;

    Preferences read;
    bool readable = false;
    {
        QFile probe(path);
        readable = probe.open(QIODevice::ReadOnly);
    }
    if (readable) {
        QSettings file(path, QSettings::IniFormat);
        readable = file.status() == QSettings::NoError;
        if (readable) {
            const std::optional<bool> calibrate = ReadBool(file, kCalibrateKey, builtIn.calibrateLineDelay);
            readable = calibrate.has_value();
            read.calibrateLineDelay = calibrate.value_or(builtIn.calibrateLineDelay);
            read.service = file.value(QLatin1String(kServiceKey)).toString().trimmed();
            read.furtherNumbers = ReadNumbers(file);
        }
    }
    if (readable)
        return read;
    if (keepAside)
        KeepAside(path);
    return builtIn;
}

bool SavePreferences(const Context &ctx, const Preferences &preferences)
{
    const QString path = PreferencesPath(ctx);
    if (!QFile::exists(path) && preferences == Preferences{})
        return true;
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QLatin1String(kCalibrateKey), preferences.calibrateLineDelay);
    // Unset rather than empty: the settings file's line decides.
    if (preferences.service.isEmpty())
        file.remove(QLatin1String(kServiceKey));
    else
        file.setValue(QLatin1String(kServiceKey), preferences.service);
    file.remove(QLatin1String(kNumbersGroup));
    for (auto it = preferences.furtherNumbers.cbegin(); it != preferences.furtherNumbers.cend(); ++it) {
        if (!it.value().isEmpty())
            file.setValue(QLatin1String(kNumbersGroup) + u'/' + it.key(), JoinNumbers(it.value()));
    }
    file.sync();
    return file.status() == QSettings::NoError;
}

void ApplyPreferences(Context &ctx, const Preferences &preferences)
{
    ctx.calibrateLineDelay = preferences.calibrateLineDelay;
    ctx.timeSettings.service = preferences.service;
    ctx.timeSettings.furtherNumbers = preferences.furtherNumbers;
}

Preferences PreferencesOf(const Context &ctx)
{
    Preferences preferences;
    preferences.calibrateLineDelay = ctx.calibrateLineDelay;
    preferences.service = ctx.timeSettings.service;
    preferences.furtherNumbers = ctx.timeSettings.furtherNumbers;
    return preferences;
}

} // namespace tocksmith
