// Latency of the waits: a second thread writes one marker byte into a
// pseudo-terminal whose far end the program's serial port has open, at a
// random moment while WaitForMarker sleeps on it; the figure is the time from
// just before that write to the return of the wait.
#include "benchsupport.h"
#include "pollingpump.h"

#include "context.h"
#include "qteventpump.h"
#include "qtserialport.h"
#include "waits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <random>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

namespace tocksmith::bench {

LatencyFigures MeasureWaitLatency(PumpKind pumpKind, int samples)
{
    LatencyFigures figures;
    figures.pump = pumpKind;

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return figures;
    QTemporaryDir dir;
    QFile::link(QString::fromLocal8Bit(ptsname(master)), QDir(dir.path()).filePath(QStringLiteral("COM1")));

    QtClock clock;
    std::unique_ptr<EventPump> pump;
    if (pumpKind == PumpKind::Sleeping)
        pump = std::make_unique<QtEventPump>(clock);
    else
        pump = std::make_unique<PollingEventPump>();
    QtSerialPort port;
    port.setSettingsDir(dir.path());
    Context ctx;
    ctx.port = &port;
    ctx.clock = &clock;
    ctx.pump = pump.get();
    port.setSettings(QStringLiteral("9600,n,8,1"));
    port.setCommPort(1);
    if (!port.setPortOpen(true)) {
        ::close(master);
        return figures;
    }

    std::atomic<int> armed{-1};
    std::atomic<std::int64_t> writtenAt{0};
    std::atomic<bool> quit{false};
    std::thread writer([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> delayUs(3000, 15000);
        for (int i = 0; i < samples && !quit; ++i) {
            while (armed.load() != i && !quit)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
            writtenAt.store(SteadyNs());
            [[maybe_unused]] const auto n = ::write(master, "*", 1);
        }
    });

    std::vector<double> latencies;
    const std::int64_t cpu0 = ProcessCpuNs();
    const std::int64_t wall0 = SteadyNs();
    for (int i = 0; i < samples; ++i) {
        ctx.inputResidue.clear();
        armed.store(i);
        const WaitOutcome outcome = WaitForMarker(ctx, port, "*", 2).outcome;
        const std::int64_t returned = SteadyNs();
        if (outcome == WaitOutcome::TimedOut) {
            ++figures.timeouts;
            continue;
        }
        latencies.push_back(double(returned - writtenAt.load()) / 1e6);
    }
    const std::int64_t wall1 = SteadyNs();
    const std::int64_t cpu1 = ProcessCpuNs();
    quit = true;
    writer.join();
    port.setPortOpen(false);
    ::close(master);

    figures.samples = int(latencies.size());
    figures.medianMs = Median(latencies);
    figures.p99Ms = Percentile(latencies, 99);
    figures.maxMs = Percentile(latencies, 100);
    // The writer thread sleeps between writes; nearly all of this is the waits.
    figures.cpuShare = double(cpu1 - cpu0) / double(wall1 - wall0);
    return figures;
}

} // namespace tocksmith::bench
