// Turnaround of the marker echo: a second thread writes one marker byte into
// a pseudo-terminal whose far end the program's serial port has open with the
// echo on, while WaitForOnTimeMarker sleeps on it, and waits on its own end
// for the echo; the figure is the time from just before that write to the
// echo being readable, the far side's view of the round trip through the
// program.
#include "benchsupport.h"

#include "context.h"
#include "qteventpump.h"
#include "qtserialport.h"
#include "waits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <stdlib.h>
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

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return figures;
    QTemporaryDir dir;
    QFile::link(QString::fromLocal8Bit(ptsname(master)), QDir(dir.path()).filePath(QStringLiteral("COM1")));

    QtClock clock;
    QtEventPump pump(clock);
    QtSerialPort port;
    port.setSettingsDir(dir.path());
    Context ctx;
    ctx.port = &port;
    ctx.clock = &clock;
    ctx.pump = &pump;
    port.setSettings(QStringLiteral("9600,n,8,1"));
    port.setCommPort(1);
    if (!port.setPortOpen(true) || !port.setMarkerEcho(&clock)) {
        ::close(master);
        return figures;
    }

    std::vector<double> turnarounds;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> delayUs(3000, 15000);
        for (int i = 0; i < samples; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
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

    const std::int64_t cpu0 = ProcessCpuNs();
    const std::int64_t wall0 = SteadyNs();
    while (!done) {
        WaitForOnTimeMarker(ctx, port, 1);
        while (port.takeMarkerArrival()) {
        }
    }
    const std::int64_t wall1 = SteadyNs();
    const std::int64_t cpu1 = ProcessCpuNs();
    writer.join();
    port.setMarkerEcho(nullptr);
    port.setPortOpen(false);
    ::close(master);

    figures.samples = int(turnarounds.size());
    figures.medianMs = Median(turnarounds);
    figures.p99Ms = Percentile(turnarounds, 99);
    figures.maxMs = Percentile(turnarounds, 100);
    figures.cpuShare = double(cpu1 - cpu0) / double(wall1 - wall0);
    return figures;
}

} // namespace tocksmith::bench
