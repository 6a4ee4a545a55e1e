// Turnaround of the marker echo: a second thread writes one marker byte into
// a pseudo-terminal whose far end the program's serial port has open with the
// echo on, while WaitForOnTimeMarker sleeps on it, and waits on its own end
// for the echo; the figure is the time from just before that write to the
// echo being readable, the far side's view of the round trip through the
// program.
#include "benchsupport.h"
#include "markerrig.h"

#include "waits.h"

#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace tocksmith::bench {

namespace {

// How long the writer waits for one echo before counting it lost.
constexpr int kEchoTimeoutMs = 1000;

} // namespace

LatencyFigures MeasureEchoTurnaround(int samples)
{
    LatencyFigures figures;
    figures.pump = PumpKind::Sleeping;

    QtClock clock;
    QtEventPump pump(clock);
    MarkerRig rig(clock, pump);
    if (!rig.open() || !rig.port().setMarkerEcho(&clock))
        return figures;
    const int master = rig.master();

    std::vector<double> turnarounds;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        MarkerPauses pauses;
        for (int i = 0; i < samples; ++i) {
            pauses.sleep();
            const std::int64_t written = SteadyNs();
            if (::write(master, i % 2 ? "#" : "*", 1) != 1)
                break;
            pollfd fd{master, POLLIN, 0};
            char echo = 0;
            if (::poll(&fd, 1, kEchoTimeoutMs) == 1 && ::read(master, &echo, 1) == 1)
                turnarounds.push_back(double(SteadyNs() - written) / 1e6);
            else
                ++figures.timeouts;
        }
        done = true;
    });

    const CpuShareMeter cpu;
    while (!done) {
        WaitForOnTimeMarker(rig.context(), rig.port(), 1);
        while (rig.port().takeMarkerArrival()) {}
    }
    figures.cpuShare = cpu.share();
    writer.join();
    rig.port().setMarkerEcho(nullptr);

    SummariseDelays(figures, turnarounds);
    return figures;
}

} // namespace tocksmith::bench
