#include "windowcalls.h"

#include "servicechoice.h"
#include "sessionstate.h"
#include "setsystemclock.h"

namespace tocksmith {

QString WindowCalls::dial(Context &ctx)
{
    m_received.reset();
    RecordedCall call(ctx, {ctx.settingsDir, {}}, m_tally);
    call.dial(NumbersToDial(ctx.timeSettings));
    const QString warning = call.record().join(u'\n');
    if (ctx.session.state == StateReceived)
        m_received.emplace(std::move(call));
    return warning;
}

QString WindowCalls::update(Context &ctx)
{
    if (!m_received) {
        SetSystemClock(ctx);
        return {};
    }
    m_received->setClock();
    if (ctx.session.state != StateClockSet)
        return {};
    const QString warning = m_received->record().join(u'\n');
    m_received.reset();
    return warning;
}

} // namespace tocksmith
