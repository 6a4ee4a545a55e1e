// Shared pieces of the benchmark: clocks in nanoseconds, order statistics,
// and the figures each part returns. The modem simulator runs as the tests
// run it (tests/support/simprocess.h).
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tocksmith::bench {

std::int64_t SteadyNs();
std::int64_t RealtimeNs();
std::int64_t ProcessCpuNs();
// Peak resident memory of this process, in KiB.
long PeakRssKiB();

double Median(std::vector<double> values);
// Nearest-rank percentile, p in (0, 100].
double Percentile(std::vector<double> values, double p);

// How waits sleep: the program's event pump, or the polling reference.
enum class PumpKind { Sleeping, Polling };
const char *PumpName(PumpKind kind);

struct LatencyFigures {
    PumpKind pump;
    int samples = 0;
    int timeouts = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
    double cpuShare = 0; // process CPU time over wall time while waiting
};
LatencyFigures MeasureWaitLatency(PumpKind pump, int samples);

// Which port adapter a bench part uses: the program's own, read by a thread
// of its own, or QSerialPort's, which echoes from the event loop (the
// adapter of other platforms, and the program's before it).
enum class PortKind { ReaderThread, EventLoop };
const char *PortName(PortKind kind);
// Marker byte written into the pseudo-terminal -> its echo readable there;
// and, of that, written -> the arrival stamp the port put on it.
struct EchoFigures {
    LatencyFigures turnaround;
    LatencyFigures stamped;
};
EchoFigures MeasureEchoTurnaround(PortKind port, int samples);

struct SessionFigures {
    QString service;
    PumpKind pump;
    bool received = false;
    QStringList messages;
    double wallS = 0;
    double cpuS = 0;
    double mandatoryS = 0; // pauses and service delays the session must sit through
    double overheadMs = 0;
    double markerErrorMs = 0;      // reported UTC of the marker vs the service's truth
    double markerErrorExactMs = 0; // the same from the nanosecond arrival stamp
    bool calibrated = false;       // the service calibrated the line delay
    double uncertaintyMs = 0;      // the call's own bound of its offset (95 %)
    int samples = 0;
    std::vector<double> setterErrorMs; // clock setter value vs truth at each Update
    // The value a mock timedated applied after a 3 s authorisation dialog vs
    // the service's time then; empty when it could not be measured.
    std::vector<double> authorisedErrorMs;
    QString note;
};
// service is the key of a time service ("nist", "usno", "tf583"), as the
// simulator's --service takes it; lineArgs go to the simulator (e.g.
// --line-delay 80 --jitter 3); calibrate turns the line-delay calibration on.
SessionFigures MeasureSession(const QString &service, PumpKind pump, double offsetSeconds, double ringSeconds,
                              const QStringList &lineArgs = {}, bool calibrate = false);
// Sessions of each service on a paced line, the character's own time left
// out and counted (charactertimebench.cpp); prints its table.
void PrintCharacterTime(double offsetSeconds, double ringSeconds);

// Seeded calls of tocksmith-sync over a noisy line (noisybench.cpp), one
// row a service, noise profile and sink: how many got a time right (within
// 5 ms of the simulator's truth; an uncalibrated call within the line's
// delay less the service's advance, and 5 ms), how many were received but
// off by more than that yet less than half a second (timing, on a busy
// machine), how many failed, with each message, and how many were a whole
// second or more wrong (must be none). With a sink, every sample it was
// sent is judged too.
struct NoisyCallsRow {
    QString service; // "NIST without echo", "USNO", "TF.583 calibrated"...
    QString profile; // "A", "B"
    bool sink = false;
    int calls = 0;
    int right = 0;
    int off = 0;
    int failed = 0;
    int wrong = 0;
    double worstRightMs = 0;
    double worstOffMs = 0;
    int samplesSent = 0;
    int wrongSamples = 0;
    double worstSampleMs = 0;    // of the samples that were not wrong
    int failedAfterSamples = 0;  // failed calls that had fed the sink
    QMap<QString, int> failures; // message, calls
    // By seed: what was wrong; the call's logs are kept in
    // NoisyLineFigures::keptIn, in a folder named after its row and seed.
    QMap<int, QString> wrongCalls;
};
struct NoisyLineFigures {
    std::vector<NoisyCallsRow> rows;
    int callsPerRow = 0;
    int atOnce = 0;
    double lineDelayMs = 0;
    double jitterMs = 0;
    double wallS = 0;
    QString keptIn; // where the logs of wrong calls are kept, a folder each
};
// callsPerRow seeded calls (seeds 1 to callsPerRow) for every row, atOnce of
// them at a time.
NoisyLineFigures MeasureNoisyLines(int callsPerRow, int atOnce);
// "A: every kind of noise at 5 % a second (tocksmith-modem-sim --fault ...)".
std::vector<QString> NoisyProfileTexts();

// The same seeded calls of tocksmith-sync made by the Windows build under
// wine (tocksmith-sync.exe, each call in a wine prefix of its own with the
// simulator as its COM5) and by the Linux build, side by side, against the
// simulator (winebench.cpp). One row a service and line, one set of figures
// a build.
struct BuildCalls {
    int calls = 0;
    int received = 0;
    int calibrated = 0;
    // Of each received call: the simulator's truth minus the offset it
    // reported, the service's time when the program says the marker arrived
    // minus the time the marker names, as the session row measures it; by
    // seed, since one seed is one line (its jitter drawn alike) for both
    // builds.
    QMap<int, double> markerErrorMs;
    // Of every echo: its round trip as the simulator logs it less the line's
    // two legs, from the marker written into the pseudo-terminal to its echo
    // read back there.
    std::vector<double> echoMs;
    QMap<QString, int> failures; // message, calls
};
struct WindowsCallsRow {
    QString service; // "NIST, 45 ms line", ...
    BuildCalls underWine;
    BuildCalls onLinux;
};
struct WindowsCallsFigures {
    std::vector<WindowsCallsRow> rows;
    int callsPerRow = 0;
    double wallS = 0;
    QString windowsBuild;
    QString error; // why nothing was measured
};
// callsPerRow seeded calls (seeds 1 to callsPerRow) for every row and build;
// the calls of one seed run at once. windowsBuild is the folder
// tools/windows.sh builds (build-windows).
WindowsCallsFigures MeasureWindowsCalls(const QString &windowsBuild, int callsPerRow);
void PrintWindowsCalls(const WindowsCallsFigures &figures);
// Its lines of the summary: the worst marker error and the echo's p99 of each
// build.
void PrintWindowsCallsSummary(const WindowsCallsFigures &figures);

struct StartupFigures {
    int runs = 0;
    int failures = 0;
    QString platform;
    std::vector<double> startMs; // process start to main window shown
    std::vector<double> peakKiB; // VmHWM of the window program
    QString error;
};
StartupFigures MeasureStartup(int runs);

// The coverage and width of a call's bound over modelled lines on scripted
// time (boundbench.cpp): prints its table.
void MeasureAndPrintBoundCoverage(int callsPerRow);

} // namespace tocksmith::bench
