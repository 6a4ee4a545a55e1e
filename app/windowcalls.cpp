#include "windowcalls.h"

#include "calltally.h"
#include "sessionstate.h"
#include "setsystemclock.h"

#include <utility>

namespace tocksmith {

QString WindowCalls::dial(Context &ctx)
{
    CallEntry entry;
    const QString warning = RunRecordedSyncSession(ctx, {}, &entry);
    if (ctx.sessionState == StateReceived)
        m_received = entry;
    else
        m_received.reset();
    return warning;
}

QString WindowCalls::update(Context &ctx)
{
    SetSystemClock(ctx);
    if (ctx.sessionState != StateClockSet || !m_received)
        return {};
    CallEntry entry = *std::exchange(m_received, std::nullopt);
    entry.clock = ClockAction::Set;
    return CallRecord(ctx.settingsDir).append(entry);
}

} // namespace tocksmith
