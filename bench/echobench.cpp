// Turnaround of the marker echo: a second thread writes one marker byte into
// a pseudo-terminal whose far end the program's serial port has open with the
// echo on, while WaitForOnTimeText sleeps on it, and waits on its own end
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
constexpr auto kWaitSlice = std::chrono::seconds(1);

// Every marker byte is on time and goes straight back: the turnaround
// alone, without a line around it.
class EveryMarker final : public OnTimeRule {
public:
    Verdict judge(QByteArrayView seen) const override
    {
        const char c = seen.back();
        return c == '*' || c == '#' ? Verdict{true, c} : Verdict{};
    }
    int contextBytes() const override { return 0; }
};

} // namespace

LatencyFigures MeasureEchoTurnaround(int samples)
{
    LatencyFigures figures;
    figures.pump = PumpKind::Sleeping;

    QtClock clock;
    QtEventPump pump(clock);
    MarkerRig rig(clock, pump);
    const EveryMarker rule;
    if (!rig.open() || !rig.port().setOnTimeRule(&rule, true))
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
        WaitForOnTimeText(rig.context(), rig.port(), clock.monotonic() + kWaitSlice);
        while (rig.port().takeOnTimeText()) {}
    }
    figures.cpuShare = cpu.share();
    writer.join();
    rig.port().setOnTimeRule(nullptr, false);

    SummariseDelays(figures, turnarounds);
    return figures;
}

} // namespace tocksmith::bench
