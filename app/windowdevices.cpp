#include "windowdevices.h"

#include "clocksetter_system.h"

namespace tocksmith {

WindowDevices::WindowDevices(const QString &settingsDir)
    : clockSetter(MakeSystemClockSetter(pump, clock))
{
    port.setSettingsDir(settingsDir);
}

} // namespace tocksmith
