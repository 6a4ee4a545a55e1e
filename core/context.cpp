#include "context.h"

namespace tocksmith {

Context::Context(const Devices &devices)
    : devices(devices)
{
    clockTickTimer.setInterval(1000);
}

} // namespace tocksmith
