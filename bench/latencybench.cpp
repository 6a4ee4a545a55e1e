// Latency of the waits: a second thread writes one marker byte into a
// pseudo-terminal whose far end the program's serial port has open, at a
// random moment while WaitForMarker sleeps on it; the figure is the time from
// just before that write to the return of the wait.
#include "benchsupport.h"
#include "markerrig.h"
#include "pollingpump.h"

#include "waits.h"

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>

namespace tocksmith::bench {

LatencyFigures MeasureWaitLatency(PumpKind pumpKind, int samples)
{
    LatencyFigures figures;
    figures.pump = pumpKind;

    QtClock clock;
    const std::unique_ptr<EventPump> pump = MakeEventPump(pumpKind, clock);
    MarkerRig rig(clock, *pump);
    if (!rig.open())
        return figures;
    const int master = rig.master();
    Context &ctx = rig.context();

    std::atomic<int> armed{-1};
    std::atomic<std::int64_t> writtenAt{0};
    std::atomic<bool> quit{false};
    std::thread writer([&] {
        MarkerPauses pauses;
        for (int i = 0; i < samples && !quit; ++i) {
            while (armed.load() != i && !quit)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            pauses.sleep();
            writtenAt.store(SteadyNs());
            [[maybe_unused]] const auto n = ::write(master, "*", 1);
        }
    });

    std::vector<double> latencies;
    const CpuShareMeter cpu;
    for (int i = 0; i < samples; ++i) {
        ctx.session.inputResidue.clear();
        armed.store(i);
        const WaitOutcome outcome = WaitForMarker(ctx, rig.port(), "*", 2).outcome;
        const std::int64_t returned = SteadyNs();
        if (outcome == WaitOutcome::TimedOut) {
            ++figures.timeouts;
            continue;
        }
        latencies.push_back(double(returned - writtenAt.load()) / 1e6);
    }
    // The writer thread sleeps between writes; nearly all of this is the waits.
    figures.cpuShare = cpu.share();
    quit = true;
    writer.join();

    SummariseDelays(figures, latencies);
    return figures;
}

} // namespace tocksmith::bench
