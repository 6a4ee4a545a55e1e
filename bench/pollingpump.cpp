#include "pollingpump.h"

#include <QCoreApplication>

namespace tocksmith::bench {

void PollingEventPump::processEvents()
{
    QCoreApplication::processEvents();
}

void PollingEventPump::waitForEvents(MonoTime)
{
    QCoreApplication::processEvents();
}

std::unique_ptr<EventPump> MakeEventPump(PumpKind kind, QtClock &clock)
{
    if (kind == PumpKind::Sleeping)
        return std::make_unique<QtEventPump>(clock);
    return std::make_unique<PollingEventPump>();
}

} // namespace tocksmith::bench
