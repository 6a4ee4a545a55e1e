#include "consoledevices.h"

#include "clocksetter_system.h"

namespace tocksmith {

ConsoleDevices::ConsoleDevices(bool maySetClock)
    : clockSetter(maySetClock ? MakeSystemClockSetter(pump, clock) : std::make_unique<NoClockSetter>())
{
}

} // namespace tocksmith
