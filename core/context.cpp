#include "context.h"

namespace tocksmith {

Context::Context()
    : view(&m_nullView)
{
    timer1.setInterval(1000);
}

} // namespace tocksmith
