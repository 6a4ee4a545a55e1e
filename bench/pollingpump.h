// The reference the program's waits are measured against: an event pump that
// never sleeps. Every pass of a wait processes pending events and returns at
// once, so the waits become loops that poll the port as fast as they can.
// It exists only in the benchmark, to put the sleeping waits' processor time
// and latency beside what polling costs and gives.
#pragma once

#include "clock.h"

namespace tocksmith::bench {

class PollingEventPump final : public EventPump {
public:
    void processEvents() override;
    void waitForEvents(MonoTime deadline) override;
};

} // namespace tocksmith::bench
