#include "builtinsettings.h"
#include "contextrig.h"

#include "preferences.h"
#include "servicechoice.h"
#include "settingsfile.h"
#include "timeservice.h"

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

bool ChooseServiceAsOptionsDo(const QString &dir, const QString &key, TimeSettings &time)
{
    const TimeService *service = ServiceNamed(key);
    if (!service)
        return false;
    bool useUsno = time.useUsno == True;
    ChooseService(*service, useUsno, time.service);
    time.useUsno = useUsno ? True : False;
    time.phoneNumber = ServiceNumber(time, *service);
    test::InertDevices ctxDevices;
    Context ctx{ctxDevices.devices()};
    ctx.settingsDir = dir;
    Preferences preferences;
    preferences.service = time.service;
    return SavePreferences(ctx.settingsDir, preferences);
}

} // namespace tocksmith::test
