// Turnaround of the marker echo: a second thread writes one marker byte into
// a pseudo-terminal whose far end the serial port has open with an on-time
// rule that echoes every marker, while the main thread sleeps in the event
// pump as a capture does, and waits on its own end for the echo; the figure
// is the time from just before that write to the echo being readable, the
// far side's view of the round trip through the program. Measured with the
// program's port (echo from its reader thread) and with QSerialPort's
// (echo from the event loop), the path the program took before. Of each
// turnaround, the part up to the port's arrival stamp is the program's own
// wake-up; the rest is its echo and the far end's.
#include "benchsupport.h"
#include "markerrig.h"

#include "systemclocks.h"

#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace tocksmith::bench {

namespace {

// How long the writer waits for one echo before counting it lost.
constexpr int kEchoTimeoutMs = 1000;
constexpr MonoTime kMainThreadPass = std::chrono::seconds(1);

// Every marker is on time and goes back.
class EveryMarkerRule final : public OnTimeRule {
public:
    Verdict judge(QByteArrayView seen) const override
    {
        const char c = seen.back();
        return c == '*' || c == '#' ? Verdict{true, c} : Verdict{};
    }
    int contextBytes() const override { return 0; }
};

} // namespace

EchoFigures MeasureEchoTurnaround(PortKind portKind, int samples)
{
    EchoFigures result;
    LatencyFigures &figures = result.turnaround;
    figures.pump = PumpKind::Sleeping;
    result.stamped.pump = PumpKind::Sleeping;

    QtClock clock;
    QtEventPump pump(clock);
    MarkerRig rig(clock, pump, portKind);
    const EveryMarkerRule rule;
    if (!rig.open() || !rig.port().setOnTimeRule(&rule, true))
        return result;
    const int master = rig.master();

    std::vector<double> turnarounds;
    // On the stamps' own scale; each marker makes one text, in order.
    std::vector<MonoTime> writtenAt(static_cast<std::size_t>(samples));
    std::vector<MonoTime> stampedAt;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        MarkerPauses pauses;
        for (int i = 0; i < samples; ++i) {
            pauses.sleep();
            writtenAt[std::size_t(i)] = ReadElapsed();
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
        pump.waitForEvents(clock.monotonic() + kMainThreadPass);
        while (const std::optional<OnTimeText> text = rig.port().takeOnTimeText())
            stampedAt.push_back(text->arrival.elapsed);
    }
    figures.cpuShare = cpu.share();
    writer.join();
    while (const std::optional<OnTimeText> text = rig.port().takeOnTimeText())
        stampedAt.push_back(text->arrival.elapsed);
    rig.port().setOnTimeRule(nullptr, false);

    SummariseDelays(figures, turnarounds);
    if (stampedAt.size() == writtenAt.size()) {
        std::vector<double> stampDelays;
        for (std::size_t i = 0; i < stampedAt.size(); ++i)
            stampDelays.push_back(
                std::chrono::duration<double, std::milli>(stampedAt[i] - writtenAt[i]).count());
        SummariseDelays(result.stamped, stampDelays);
    }
    return result;
}

} // namespace tocksmith::bench
