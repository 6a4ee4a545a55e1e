#include "builtinsettings.h"

#include "settingsfile.h"

#include <QFile>

namespace tocksmith::test {

QByteArray BuiltInSettingsBytes(const SettingsEdit &edit)
{
    ModemSettings modem;
    TimeSettings time;
    SetModemDefaults(modem);
    SetTimeDefaults(time);
    if (edit)
        edit(modem, time);
    return SettingsFileBytes(modem, time);
}

QByteArray WriteSettingsFile(const QString &path, const SettingsEdit &edit)
{
    const QByteArray bytes = BuiltInSettingsBytes(edit);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return bytes;
}

} // namespace tocksmith::test
