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

} // namespace tocksmith::bench
