#include "windowdevices.h"

#include "clocksetter_system.h"

namespace tocksmith {

WindowDevices::WindowDevices(const QString &settingsDir)
    : clockSetter(MakeSystemClockSetter(pump, clock, RightsPrompt::Offered))
{
    port.setSettingsDir(settingsDir);
}

} // namespace tocksmith
