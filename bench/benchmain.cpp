// tocksmith-bench: measures, in one run, what a session costs and how exactly
// it reads the time, side by side with waits that poll instead of sleeping,
// and how fast the window program starts. Prints figures beside their
// targets; it never fails on a figure.
//
//   tocksmith-bench [--sessions N] [--samples N] [--startup-runs N] [--noisy-calls N]
//                   [--noisy-jobs N] [--windows-calls N] [--windows-build DIR]
//                   [--bound-calls N]
//                   [--only latency,echo,sessions,calibration,chartime,noise,bound,windows,startup]
//
// --noisy-calls N: seeded calls of tocksmith-sync over a noisy line per row
// (service, noise profile, with and without a daemon's socket), --noisy-jobs
// N of them at once (default 100; they mostly wait).
// --windows-calls N: seeded calls per row of the Windows build's
// tocksmith-sync.exe under wine and of the Linux one (default 3), the
// Windows build in DIR (default build-windows of this checkout, which
// tools/windows.sh makes).
//
// --bound-calls N: seeded calls on scripted time for each service, echo,
// line delay and noise of the bound's coverage (default 250).
//
// Run it without the right to set the clock (tools/bench.sh does): nothing
// here sets it, and the window program it starts must not be able to.
#include "benchsupport.h"

#include "testpaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace tocksmith::bench;

namespace {

int IntOption(const QStringList &args, const char *name, int fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

QString CpuModel()
{
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly))
        for (const QByteArray &line : cpuinfo.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
    return QStringLiteral("unknown processor");
}

const char *Verdict(bool measured, bool met)
{
    return !measured ? "not measured" : met ? "met" : "MISSED";
}

double Max(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double MaxAbs(const std::vector<double> &v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::abs(x));
    return m;
}

QString Share(int count, int of)
{
    return QString::asprintf("%3d %3d%%", count, of > 0 ? 100 * count / of : 0);
}

void PrintNoisyLines(const NoisyLineFigures &f)
{
    std::printf(
        "\n2e. Calls of tocksmith-sync over a noisy line: %d seeded calls a row (seeds 1-%d), %d at once;\n"
        "    the line %.0f ms +- %.0f ms each way; sink: a socket of the bench's own in chronyd's place\n",
        f.callsPerRow, f.callsPerRow, f.atOnce, f.lineDelayMs, f.jitterMs);
    for (const QString &profile : NoisyProfileTexts())
        std::printf("    %s\n", qPrintable(profile));
    std::printf(
        "   right: within 5 ms of the truth (uncalibrated: within the line's delay less the service's\n"
        "   advance, and 5 ms); late: received, further off, under 0.5 s; WRONG: 0.5 s or more off,\n"
        "   a wrong second (goal 0); samples: what the sink was sent, and how many were wrong (goal 0)\n");
    std::printf("   %-4s %-4s %-20s %9s %9s %9s %9s %8s %8s %6s %8s\n", "prof", "sink", "service", "right",
                "late", "failed", "WRONG", "worst ms", "samples", "wrong", "worst ms");
    int wrong = 0, wrongSamples = 0, calls = 0, samples = 0;
    for (const NoisyCallsRow &row : f.rows) {
        calls += row.calls;
        wrong += row.wrong;
        samples += row.samplesSent;
        wrongSamples += row.wrongSamples;
        const QString sampleCells = row.sink
            ? QString::asprintf("%8d %6d %8.1f", row.samplesSent, row.wrongSamples, row.worstSampleMs)
            : QString();
        const QString worstRight =
            row.right > 0 ? QString::asprintf("%8.1f", row.worstRightMs) : QStringLiteral("       -");
        std::printf("   %-4s %-4s %-20s %9s %9s %9s %9s %s %s\n", qPrintable(row.profile),
                    row.sink ? "sock" : "none", qPrintable(row.service),
                    qPrintable(Share(row.right, row.calls)), qPrintable(Share(row.off, row.calls)),
                    qPrintable(Share(row.failed, row.calls)), qPrintable(Share(row.wrong, row.calls)),
                    qPrintable(worstRight), qPrintable(sampleCells));
    }
    std::printf("   worst ms: of the right calls' results; of the samples that were not wrong\n");
    for (const NoisyCallsRow &row : f.rows) {
        const QString name = row.profile + QLatin1Char(' ')
            + (row.sink ? QStringLiteral("sock ") : QStringLiteral("none ")) + row.service;
        if (row.off > 0)
            std::printf("   late, %s: worst %.1f ms\n", qPrintable(name), row.worstOffMs);
        for (auto it = row.failures.begin(); it != row.failures.end(); ++it)
            std::printf("   failed, %s: %d x \"%s\"%s\n", qPrintable(name), it.value(), qPrintable(it.key()),
                        row.sink && row.failedAfterSamples > 0 && it == row.failures.begin()
                            ? qPrintable(QStringLiteral(" (%1 of the failed calls had fed the sink)")
                                             .arg(row.failedAfterSamples))
                            : "");
        int shown = 0;
        QStringList more;
        for (auto it = row.wrongCalls.begin(); it != row.wrongCalls.end(); ++it)
            if (++shown <= 3)
                std::printf("   WRONG, %s: %s\n", qPrintable(name), qPrintable(it.value()));
            else
                more << QString::number(it.key());
        if (!more.isEmpty())
            std::printf("   WRONG, %s: and seeds %s\n", qPrintable(name),
                        qPrintable(more.join(QStringLiteral(", "))));
    }
    if (wrong + wrongSamples > 0)
        std::printf("   what each wrong call left (sim.log, sync.out, sync.err, calls.log):\n"
                    "   %s/<service>-<profile>[-sink]-seed<N>/\n",
                    qPrintable(f.keptIn));
    std::printf("   %d calls in %.0f s; wrong calls %d (goal 0) %s; wrong samples %d of %d (goal 0) %s\n",
                calls, f.wallS, wrong, Verdict(calls > 0, wrong == 0), wrongSamples, samples,
                Verdict(samples > 0, wrongSamples == 0));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // Local time is UTC, so the received local time can be compared with the
    // service's UTC directly.
    setenv("TZ", "UTC", 1);
    tzset();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int sessions = std::max(1, IntOption(args, "--sessions", 3));
    const int samples = std::max(10, IntOption(args, "--samples", 300));
    const int startupRuns = std::max(1, IntOption(args, "--startup-runs", 7));
    const int noisyCalls = std::max(1, IntOption(args, "--noisy-calls", 4));
    const int noisyJobs = std::max(1, IntOption(args, "--noisy-jobs", 100));
    const int windowsCalls = std::max(1, IntOption(args, "--windows-calls", 3));
    const int boundCalls = std::max(1, IntOption(args, "--bound-calls", 250));
    const qsizetype windowsBuildAt = args.indexOf(QStringLiteral("--windows-build"));
    const QString windowsBuild = windowsBuildAt >= 0 && windowsBuildAt + 1 < args.size()
        ? args.at(windowsBuildAt + 1)
        : tocksmith::test::SourceDir() + QStringLiteral("/build-windows");
    // --only latency|sessions|startup (comma-separated) runs just those parts.
    const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
    const QStringList only =
        onlyAt >= 0 && onlyAt + 1 < args.size() ? args.at(onlyAt + 1).split(u',') : QStringList();
    const auto part = [&only](const char *name) {
        return only.isEmpty() || only.contains(QLatin1String(name));
    };
    const double offset = 7200.375; // the service's clock ahead of the system's
    const double ring = 2.5;

    std::printf("Tocksmith benchmark, %s UTC\n%s, %d logical processors, %s, Qt %s\n\n",
                qPrintable(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                qPrintable(CpuModel()), QThread::idealThreadCount(),
                qPrintable(QSysInfo::prettyProductName()), qVersion());
    std::fflush(stdout);

    // Waits.
    std::printf("1. Byte written into a pseudo-terminal -> return of the WaitForMarker waiting for it\n");
    std::printf("   %-18s %8s %10s %10s %10s %18s\n", "waits", "samples", "median ms", "p99 ms", "max ms",
                "CPU, % of a core");
    LatencyFigures latency[2];
    for (PumpKind kind : {PumpKind::Sleeping, PumpKind::Polling}) {
        if (!part("latency"))
            break;
        const LatencyFigures f = MeasureWaitLatency(kind, samples);
        latency[int(kind)] = f;
        std::printf("   %-18s %8d %10.3f %10.3f %10.3f %18.1f%s\n", PumpName(kind), f.samples, f.medianMs,
                    f.p99Ms, f.maxMs, f.cpuShare * 100, f.timeouts ? "  (time-outs!)" : "");
        std::fflush(stdout);
    }

    // The marker echo.
    EchoFigures echo[2];
    if (part("echo")) {
        std::printf(
            "\n1b. Marker byte written into a pseudo-terminal -> its echo readable there (goal p99 <= 1 ms),\n"
            "    and of that, written -> the port's arrival stamp\n");
        std::printf("   %-18s %8s %10s %10s %10s %18s\n", "echo from", "samples", "median ms", "p99 ms",
                    "max ms", "CPU, % of a core");
        for (PortKind kind : {PortKind::ReaderThread, PortKind::EventLoop}) {
            const EchoFigures e = MeasureEchoTurnaround(kind, samples);
            echo[int(kind)] = e;
            const LatencyFigures &f = e.turnaround;
            std::printf("   %-18s %8d %10.3f %10.3f %10.3f %18.1f%s\n", PortName(kind), f.samples, f.medianMs,
                        f.p99Ms, f.maxMs, f.cpuShare * 100, f.timeouts ? "  (lost echoes!)" : "");
            const LatencyFigures &s = e.stamped;
            std::printf("     %-16s %8d %10.3f %10.3f %10.3f\n", "to the stamp", s.samples, s.medianMs,
                        s.p99Ms, s.maxMs);
            std::fflush(stdout);
        }
    }

    // Sessions.
    std::printf(
        "\n2. Whole sessions against tocksmith-modem-sim (service clock %+.3f s from the system's, ring %.1f s)\n",
        offset, ring);
    std::printf("   %-6s %-18s %7s %7s %9s %11s %11s %11s %13s\n", "svc", "waits", "wall s", "CPU s", "CPU %",
                "must-wait s", "overhead ms", "marker ms", "setter ms");
    std::vector<SessionFigures> sleeping;
    std::vector<SessionFigures> polling;
    struct Run {
        const char *service;
        PumpKind pump;
    };
    std::vector<Run> runs;
    for (int i = 0; i < sessions && part("sessions"); ++i)
        runs.push_back({i % 3 == 2 ? "usno" : "nist", PumpKind::Sleeping});
    if (part("sessions")) {
        // The European TF.583 code, over the same simulated line.
        runs.push_back({"tf583", PumpKind::Sleeping});
        runs.push_back({"nist", PumpKind::Polling});
    }
    for (const Run &run : runs) {
        SessionFigures f = MeasureSession(QString::fromLatin1(run.service), run.pump, offset, ring);
        const QByteArray name = f.service.toLatin1();
        QString setter;
        for (double e : f.setterErrorMs)
            setter += QString::asprintf("%s%+.1f", setter.isEmpty() ? "" : " ", e);
        if (f.received)
            std::printf("   %-6s %-18s %7.2f %7.3f %9.2f %11.3f %11.1f %5.1f(%+.2f) %13s\n", name.constData(),
                        PumpName(run.pump), f.wallS, f.cpuS, 100 * f.cpuS / f.wallS, f.mandatoryS,
                        f.overheadMs, f.markerErrorMs, f.markerErrorExactMs, qPrintable(setter));
        else
            std::printf("   %-6s %-18s failed: %s %s\n", name.constData(), PumpName(run.pump),
                        qPrintable(f.note), qPrintable(f.messages.join(QStringLiteral(" | "))));
        if (!f.authorisedErrorMs.empty())
            std::printf(
                "         after a 3 s authorisation dialog, clock value applied vs the service: %+.2f ms\n",
                f.authorisedErrorMs[0]);
        if (!f.messages.isEmpty() && f.received)
            std::printf("         messages: %s\n", qPrintable(f.messages.join(QStringLiteral(" | "))));
        std::fflush(stdout);
        (run.pump == PumpKind::Sleeping ? sleeping : polling).push_back(std::move(f));
    }
    std::printf(
        "   marker ms: the service's time when the program says the marker arrived, minus the time the\n"
        "   marker names, from the program's report (and from its elapsed-clock stamp);\n"
        "   setter ms: the value the clock setter received minus the service's time at that call,\n"
        "   at once after the session and 1.37 s later.\n");

    // Line-delay calibration: NIST over a simulated telephone line.
    if (part("calibration")) {
        std::printf(
            "\n2b. NIST over a telephone line (3 ms jitter): error of the reported UTC instant vs the\n"
            "    simulator's truth, calibration off vs on (goal: calibrated worst <= 2 ms; off: |delay - 45 ms|)\n");
        std::printf("   %-14s %22s %22s %9s %9s\n", "one-way delay", "off error (bound) ms",
                    "on error (bound) ms", "samples", "CPU %");
        double worstOn = 0;
        double worstCpu = 0;
        for (const int delayMs : {20, 80, 150}) {
            const QStringList line{QStringLiteral("--line-delay"), QString::number(delayMs),
                                   QStringLiteral("--jitter"), QStringLiteral("3")};
            const SessionFigures off =
                MeasureSession(QStringLiteral("nist"), PumpKind::Sleeping, offset, ring, line, false);
            const SessionFigures on =
                MeasureSession(QStringLiteral("nist"), PumpKind::Sleeping, offset, ring, line, true);
            if (on.received) {
                worstOn = std::max(worstOn, std::abs(on.markerErrorExactMs));
                worstCpu = std::max(worstCpu, 100 * on.cpuS / on.wallS);
            }
            const auto cell = [](const SessionFigures &f) {
                return f.received ? QString::asprintf("%+.2f (%.2f)", f.markerErrorExactMs, f.uncertaintyMs)
                                  : QStringLiteral("failed");
            };
            std::printf("   %11d ms %22s %22s %9d %9.2f%s\n", delayMs, qPrintable(cell(off)),
                        qPrintable(cell(on)), on.samples, on.wallS > 0 ? 100 * on.cpuS / on.wallS : 0.0,
                        on.received && !on.calibrated ? "  (not calibrated!)" : "");
            std::fflush(stdout);
        }
        std::printf(
            "   calibrated worst %.2f ms (goal <= 2 ms) %s; session CPU worst %.2f %% (goal < 1 %%)\n",
            worstOn, Verdict(true, worstOn <= 2), worstCpu);
    }

    if (part("chartime"))
        PrintCharacterTime(offset, ring);

    // Calls over a noisy line, every kind of damage, many calls at once.
    NoisyLineFigures noisy;
    if (part("noise")) {
        noisy = MeasureNoisyLines(noisyCalls, noisyJobs);
        PrintNoisyLines(noisy);
    }

    // How often a call's bound holds the truth, on scripted time.
    if (part("bound"))
        MeasureAndPrintBoundCoverage(boundCalls);

    // The Windows build under wine, beside the Linux build.
    WindowsCallsFigures windows;
    if (part("windows")) {
        windows = MeasureWindowsCalls(windowsBuild, windowsCalls);
        PrintWindowsCalls(windows);
    }

    // Start-up.
    std::printf("\n3. Window program: process start -> main window shown (settings written after it)\n");
    const StartupFigures start = part("startup") ? MeasureStartup(startupRuns) : StartupFigures{};
    if (!start.error.isEmpty())
        std::printf("   %s\n", qPrintable(start.error));
    std::printf("   platform %s, %zu runs (+1 warm-up), %d failed\n", qPrintable(start.platform),
                start.startMs.size(), start.failures);
    std::printf("   start ms: median %.1f, max %.1f; peak memory (VmHWM) median %.1f MiB, max %.1f MiB\n",
                Median(start.startMs), Max(start.startMs), Median(start.peakKiB) / 1024,
                Max(start.peakKiB) / 1024);
    std::printf("   benchmark process peak memory after the sessions: %.1f MiB\n",
                double(PeakRssKiB()) / 1024);

    // Summary.
    std::vector<double> cpuShare, overhead, marker, setter, authorised;
    for (const SessionFigures &f : sleeping) {
        if (!f.received)
            continue;
        cpuShare.push_back(100 * f.cpuS / f.wallS);
        overhead.push_back(f.overheadMs);
        marker.push_back(f.markerErrorMs);
        setter.insert(setter.end(), f.setterErrorMs.begin(), f.setterErrorMs.end());
        authorised.insert(authorised.end(), f.authorisedErrorMs.begin(), f.authorisedErrorMs.end());
    }
    double pollingShare = 0;
    for (const SessionFigures &f : polling)
        if (f.received)
            pollingShare = std::max(pollingShare, 100 * f.cpuS / f.wallS);
    const double worstShare = Max(cpuShare);

    std::printf("\nSummary (sleeping waits, worst of %zu sessions)               figure        target\n",
                cpuShare.size());
    std::printf("  session CPU, %% of one core                              %8.2f %%     < 1 %%      %s\n",
                worstShare, Verdict(!cpuShare.empty(), worstShare < 1));
    std::printf(
        "    polling reference, same session                       %8.2f %%     (%.0fx the sleeping waits)\n",
        pollingShare, worstShare > 0 ? pollingShare / worstShare : 0.0);
    std::printf("  byte-to-return latency, median                         %8.3f ms    < 2 ms     %s\n",
                latency[0].medianMs, Verdict(latency[0].samples > 0, latency[0].medianMs < 2));
    std::printf("  byte-to-return latency, p99                            %8.3f ms    < 10 ms    %s\n",
                latency[0].p99Ms, Verdict(latency[0].samples > 0, latency[0].p99Ms < 10));
    std::printf("    polling reference: median %.3f ms, p99 %.3f ms\n", latency[1].medianMs,
                latency[1].p99Ms);
    const LatencyFigures &threadEcho = echo[int(PortKind::ReaderThread)].turnaround;
    const LatencyFigures &loopEcho = echo[int(PortKind::EventLoop)].turnaround;
    std::printf("  marker echo turnaround, p99                            %8.3f ms    <= 1 ms    %s\n",
                threadEcho.p99Ms, Verdict(threadEcho.samples > 0, threadEcho.p99Ms <= 1));
    std::printf("    echo from the event loop (old path): median %.3f ms, p99 %.3f ms\n", loopEcho.medianMs,
                loopEcho.p99Ms);
    std::printf("  session overhead                                       %8.1f ms    < 100 ms   %s\n",
                Max(overhead), Verdict(!overhead.empty(), Max(overhead) < 100));
    std::printf("  UTC instant of the marker, error                       %8.1f ms    < 5 ms     %s\n",
                MaxAbs(marker), Verdict(!marker.empty(), MaxAbs(marker) < 5));
    std::printf("  clock setter's value, error                            %8.1f ms    < 20 ms    %s\n",
                MaxAbs(setter), Verdict(!setter.empty(), MaxAbs(setter) < 20));
    std::printf("  clock applied after a 3 s authorisation dialog, error   %8.2f ms    <= 5 ms    %s\n",
                MaxAbs(authorised), Verdict(!authorised.empty(), MaxAbs(authorised) <= 5));
    std::printf(
        "  start to main window, median (max)                     %8.1f ms    < 300 ms   %s  (max %.1f)\n",
        Median(start.startMs), Verdict(!start.startMs.empty(), Median(start.startMs) < 300),
        Max(start.startMs));
    std::printf("  window program peak memory, median                     %8.1f MiB\n",
                Median(start.peakKiB) / 1024);
    int noisyCallsRun = 0, wrongCalls = 0, samplesSent = 0, wrongSamples = 0;
    for (const NoisyCallsRow &row : noisy.rows) {
        noisyCallsRun += row.calls;
        wrongCalls += row.wrong;
        samplesSent += row.samplesSent;
        wrongSamples += row.wrongSamples;
    }
    std::printf("  noisy line, wrong calls (of %4d)                      %8d        0          %s\n",
                noisyCallsRun, wrongCalls, Verdict(noisyCallsRun > 0, wrongCalls == 0));
    std::printf("  noisy line, wrong samples to a daemon (of %4d)        %8d        0          %s\n",
                samplesSent, wrongSamples, Verdict(samplesSent > 0, wrongSamples == 0));
    PrintWindowsCallsSummary(windows);
    return 0;
}
