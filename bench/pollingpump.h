// The reference the program's waits are measured against: an event pump that
// never sleeps. Every pass of a wait processes pending events and returns at
// once, so the waits become loops that poll the port as fast as they can.
// It exists only in the benchmark, to put the sleeping waits' processor time
// and latency beside what polling costs and gives.
#pragma once

#include "benchsupport.h"

#include "clock.h"
#include "qteventpump.h"

#include <memory>

namespace tocksmith::bench {

class PollingEventPump final : public EventPump {
public:
    void processEvents() override;
    void waitForEvents(MonoTime deadline) override;
};

// The pump a bench part waits with: the program's own, or the polling one.
std::unique_ptr<EventPump> MakeEventPump(PumpKind kind, QtClock &clock);

} // namespace tocksmith::bench
