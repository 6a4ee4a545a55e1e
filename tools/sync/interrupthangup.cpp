#include "interrupthangup.h"

#include "sessionstate.h"
#include "syncsession.h"

namespace tocksmith {

bool InterruptHangup::sleep(Context &ctx, std::chrono::milliseconds delay) const
{
    const MonoTime deadline = ctx.devices.clock.monotonic() + delay;
    while (!m_interrupted && ctx.devices.clock.monotonic() < deadline)
        ctx.devices.pump.waitForEvents(deadline);
    return !m_interrupted;
}

void InterruptHangup::onRequest()
{
    m_interrupted = true;
    if (m_ctx.session.state == StateRunning)
        CancelSyncSession(m_ctx);
}

} // namespace tocksmith
