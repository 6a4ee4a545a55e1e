// What the wait-latency and the echo benches share: a serial port adapter
// open as COM1 of a temporary settings folder, on a pseudo-terminal whose
// master end a writer thread drives byte by byte; the writer's random pause
// before each byte; and the figures made from the delays it measured.
#pragma once

#include "benchsupport.h"

#include "clocksetter.h"
#include "context.h"
#include "qteventpump.h"
#include "serialport.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace tocksmith::bench {

class MarkerRig {
public:
    MarkerRig(QtClock &clock, EventPump &pump, PortKind kind = PortKind::ReaderThread);
    // Closes the port, then the pseudo-terminal.
    ~MarkerRig();
    MarkerRig(const MarkerRig &) = delete;
    MarkerRig &operator=(const MarkerRig &) = delete;

    // Makes the pseudo-terminal and opens the port on it.
    bool open();

    int master() const { return m_master; }
    SerialPort &port() { return *m_port; }
    Context &context() { return m_ctx; }

private:
    int m_master = -1;
    QTemporaryDir m_dir;
    std::unique_ptr<SerialPort> m_port;
    NoClockSetter m_noClockSetter;
    NullSessionView m_noView;
    Context m_ctx;
};

// The writer's pause before each byte: 3 to 15 ms, drawn from the same
// sequence every run, so that the bytes land at all phases of the wait.
class MarkerPauses {
public:
    void sleep();

private:
    std::mt19937 m_random{12345};
    std::uniform_int_distribution<int> m_delayUs{3000, 15000};
};

// Process CPU time over wall time from its making to share().
class CpuShareMeter {
public:
    CpuShareMeter();
    double share() const;

private:
    std::int64_t m_cpu0;
    std::int64_t m_wall0;
};

// The sample count and the order statistics of the delays, in milliseconds.
void SummariseDelays(LatencyFigures &figures, const std::vector<double> &delaysMs);

} // namespace tocksmith::bench
