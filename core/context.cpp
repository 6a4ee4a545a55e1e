#include "context.h"

namespace tocksmith {

Context::Context()
    : view(&m_nullView)
{
    clockTickTimer.setInterval(1000);
}

} // namespace tocksmith
