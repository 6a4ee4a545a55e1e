// The Windows build beside the Linux build: the same seeded calls of
// tocksmith-sync against the simulator, made by tocksmith-sync.exe under
// wine and by the Linux program, each with a settings folder of its own
// (the built-in values) and a simulator of its own. The Windows call is the
// end-to-end tests' (tests/windows/winecall.sh), in a private wine prefix
// without the right to set the clock (tools/windows/winerun.sh), the
// simulator's pseudo-terminal its COM5; the Linux call opens the simulator's
// link, as the noisy-line calls do.
//
// Both are judged alike, from what the program reported and the simulator
// logged: the marker's error is the simulator's truth (its --offset) minus
// the offset the program reported; each echo's figure is the part of its
// round trip the far end took, from the marker written into the
// pseudo-terminal to the echo read back there, which the simulator logs
// without the line's two legs, so that it is the same measure on a 60 ms
// line with jitter as on none.
#include "benchsupport.h"

#include "simprocess.h"
#include "syncrun.h"
#include "testpaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>
#include <signal.h>
#include <unistd.h>

namespace tocksmith::bench {

namespace {

// A call that has not ended by then is ended, and counts as failed.
constexpr int kCallLimitMs = 150000;

struct ServiceCase {
    const char *label;
    const char *service;
    QStringList line; // the simulator's line model
};
const ServiceCase kCases[] = {
    {"NIST, 45 ms line", "nist", {}}, // the service's own guess of the line: the default
    {"NIST, 60 +- 3 ms line", "nist", {"--line-delay", "60", "--jitter", "3"}},
    {"USNO", "usno", {}},
};

struct Call {
    std::size_t row = 0;
    bool underWine = false;
    int seed = 0;
    double offsetSeconds = 0;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<test::SimProcess> sim; // the Linux call's; winecall.sh runs the other's
    std::unique_ptr<QProcess> process;
    QString setUpError;
    bool killed = false;
};

QStringList SimArguments(const Call &call)
{
    const ServiceCase &c = kCases[call.row];
    return QStringList{QStringLiteral("--service"), QString::fromLatin1(c.service),
                       // The dial's result must come after the pause that
                       // follows the dial command, or the modem's echo of
                       // the command takes it along.
                       QStringLiteral("--ring"), QStringLiteral("3"), QStringLiteral("--offset"),
                       QString::number(call.offsetSeconds, 'f', 3), QStringLiteral("--seed"),
                       QString::number(call.seed)}
    + c.line;
}

void Start(Call &call, const QString &windowsBuild)
{
    call.dir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tocksmith-winbench-XXXXXX"));
    const QDir dir(call.dir->path());
    const QStringList syncArguments{QStringLiteral("--service"),
                                    QString::fromLatin1(kCases[call.row].service)};
    call.process = std::make_unique<QProcess>();
    if (!call.dir->isValid()) {
        call.setUpError = QStringLiteral("no folder");
        return;
    }
    if (call.underWine) {
        const QString source = test::SourceDir();
        call.process->setProgram(QStringLiteral("bash"));
        call.process->setArguments(
            QStringList{source + QStringLiteral("/tools/windows/winerun.sh"),
                        windowsBuild + QStringLiteral("/wine.env"), QStringLiteral("--script"),
                        source + QStringLiteral("/tests/windows/winecall.sh"), test::SimProcess::executable(),
                        windowsBuild + QStringLiteral("/bin/tocksmith-sync.exe"), dir.path()}
            + SimArguments(call) + QStringList{QStringLiteral("--")} + syncArguments);
        call.process->setStandardOutputFile(dir.filePath(QStringLiteral("run.out")));
        call.process->setStandardErrorFile(dir.filePath(QStringLiteral("run.err")));
        // A group of its own, so that a call over its limit is ended whole:
        // wine, its server and the simulator with it.
        call.process->setChildProcessModifier([] { ::setsid(); });
        call.process->start();
        return;
    }
    call.sim = std::make_unique<test::SimProcess>();
    if (!call.sim->start(SimArguments(call)
                             + QStringList{QStringLiteral("--log"),
                                           dir.filePath(QStringLiteral("modem-sim.log"))},
                         dir.filePath(QStringLiteral("COM1")))) {
        call.setUpError = call.sim->errorText();
        return;
    }
    test::StartSync(*call.process,
                    QStringList{QStringLiteral("--json"), QStringLiteral("--settings-dir"), dir.path(),
                                QStringLiteral("--device"), dir.filePath(QStringLiteral("COM1"))}
                        + syncArguments);
}

void Finish(Call &call, const QDeadlineTimer &deadline)
{
    if (!call.setUpError.isEmpty() || call.process->state() == QProcess::NotRunning)
        return;
    if (!call.process->waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())))) {
        call.killed = true;
        if (!call.underWine) {
            call.process->kill();
            call.process->waitForFinished(3000);
        } else {
            // winerun.sh ends its wine server and removes its prefix on
            // SIGTERM; what does not end by then is killed.
            const pid_t group = pid_t(call.process->processId());
            ::kill(-group, SIGTERM);
            if (!call.process->waitForFinished(10000)) {
                ::kill(-group, SIGKILL);
                call.process->waitForFinished(3000);
            }
        }
    }
    if (call.sim)
        call.sim->stop();
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Judge(const Call &call, BuildCalls &build)
{
    const QDir dir(call.dir->path());
    ++build.calls;
    int status = -1;
    QByteArray out;
    if (!call.setUpError.isEmpty()) {
        ++build.failures[QStringLiteral("(bench: %1)").arg(call.setUpError.trimmed())];
        return;
    }
    if (call.underWine) {
        const QByteArray written = Read(dir.filePath(QStringLiteral("status")));
        if (!written.isEmpty())
            status = written.trimmed().toInt();
        out = Read(dir.filePath(QStringLiteral("out.json")));
    } else if (call.process->exitStatus() == QProcess::NormalExit) {
        status = call.process->exitCode();
        out = call.process->readAllStandardOutput();
    }

    static const QRegularExpression echo(
        QStringLiteral(R"(echo [*#] back after \d+\.\d+ ms[^;\n]*; at the far end (\d+\.\d+) ms)"));
    const QString log = QString::fromUtf8(Read(dir.filePath(QStringLiteral("modem-sim.log"))));
    for (auto it = echo.globalMatch(log); it.hasNext();)
        build.echoMs.push_back(it.next().captured(1).toDouble());

    const QJsonObject json = QJsonDocument::fromJson(out).object();
    if (status != 0 || !json.contains(QStringLiteral("offset"))) {
        const QString message = json.value(QStringLiteral("error")).toString();
        const QString runErr = QString::fromUtf8(Read(dir.filePath(QStringLiteral("run.err")))).trimmed();
        ++build.failures[!message.isEmpty() ? message
                             : call.killed  ? QStringLiteral("(ended after %1 s)").arg(kCallLimitMs / 1000)
                             : status < 0 && !runErr.isEmpty()
                             ? QStringLiteral("(no call: %1)").arg(runErr.section(u'\n', -1))
                             : QStringLiteral("(no result: exit %1)").arg(status)];
        return;
    }
    ++build.received;
    if (json.value(QStringLiteral("calibrated")).toBool())
        ++build.calibrated;
    build.markerErrorMs.insert(call.seed,
                               (call.offsetSeconds - json.value(QStringLiteral("offset")).toDouble()) * 1e3);
}

std::vector<double> Values(const QMap<int, double> &bySeed)
{
    return {bySeed.begin(), bySeed.end()};
}

double WorstAbs(const std::vector<double> &values)
{
    double worst = 0;
    for (double v : values)
        worst = std::max(worst, std::abs(v));
    return worst;
}

// The Windows call's marker error less the Linux call's of the same seed:
// what is the build's own once the line's jitter, drawn alike, is taken out.
std::vector<double> SameSeedDifferences(const WindowsCallsRow &row)
{
    std::vector<double> differences;
    for (auto it = row.underWine.markerErrorMs.begin(); it != row.underWine.markerErrorMs.end(); ++it)
        if (row.onLinux.markerErrorMs.contains(it.key()))
            differences.push_back(it.value() - row.onLinux.markerErrorMs.value(it.key()));
    return differences;
}

void PrintBuild(const char *service, const char *build, const BuildCalls &b)
{
    const std::vector<double> marker = Values(b.markerErrorMs);
    const QString markerCells = !marker.empty()
        ? QString::asprintf("%+8.2f %8.2f", Median(marker), WorstAbs(marker))
        : QStringLiteral("       -        -");
    const QString echoCells = !b.echoMs.empty()
        ? QString::asprintf("%6zu %8.3f %8.3f %8.3f", b.echoMs.size(), Median(b.echoMs),
                            Percentile(b.echoMs, 95), Percentile(b.echoMs, 100))
        : QStringLiteral("     -        -        -        -");
    std::printf("   %-22s %-8s %5d %5d %5d  %s  %s\n", service, build, b.calls, b.received, b.calibrated,
                qPrintable(markerCells), qPrintable(echoCells));
    for (auto it = b.failures.begin(); it != b.failures.end(); ++it)
        std::printf("   %-22s   failed: %d x \"%s\"\n", "", it.value(), qPrintable(it.key()));
}

} // namespace

WindowsCallsFigures MeasureWindowsCalls(const QString &windowsBuild, int callsPerRow)
{
    WindowsCallsFigures figures;
    figures.callsPerRow = callsPerRow;
    figures.windowsBuild = windowsBuild;
    for (const QString &needed : {QStringLiteral("/bin/tocksmith-sync.exe"), QStringLiteral("/wine.env")})
        if (!QFileInfo::exists(windowsBuild + needed)) {
            figures.error = QStringLiteral("no %1%2 (tools/windows.sh builds it)").arg(windowsBuild, needed);
            return figures;
        }
    for (const ServiceCase &c : kCases) {
        WindowsCallsRow row;
        row.service = QString::fromLatin1(c.label);
        figures.rows.push_back(row);
    }

    QElapsedTimer wall;
    wall.start();
    int made = 0;
    for (int seed = 1; seed <= callsPerRow; ++seed) {
        // One seed's calls at once: the builds meet the same load, and the
        // same seed draws the same jitter on both lines. Each call's service
        // clock is ahead by a fraction of a second of its own, so that no
        // two calls' markers fall on the same instant.
        std::vector<Call> calls(std::size(kCases) * 2);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            Call &call = calls[i];
            call.row = i / 2;
            call.underWine = i % 2 == 0;
            call.seed = seed;
            call.offsetSeconds = 0.1 + std::fmod(0.137 * double(made++), 0.8);
            Start(call, windowsBuild);
        }
        const QDeadlineTimer deadline(kCallLimitMs);
        for (Call &call : calls)
            Finish(call, deadline);
        for (const Call &call : calls) {
            WindowsCallsRow &row = figures.rows[call.row];
            Judge(call, call.underWine ? row.underWine : row.onLinux);
        }
    }
    figures.wallS = double(wall.elapsed()) / 1e3;
    return figures;
}

void PrintWindowsCalls(const WindowsCallsFigures &f)
{
    std::printf(
        "\n2f. tocksmith-sync of the Windows build under wine beside the Linux build: %d seeded calls a\n"
        "   row and build (seeds 1-%d, one seed's calls at once) against tocksmith-modem-sim, the\n"
        "   Windows one in a wine prefix of its own with the simulator as COM5\n",
        f.callsPerRow, f.callsPerRow);
    if (!f.error.isEmpty()) {
        std::printf("   not measured: %s\n", qPrintable(f.error));
        return;
    }
    std::printf(
        "   marker ms: the simulator's truth minus the reported offset: the service's time when the\n"
        "   program says the marker arrived, minus the time it names (goal < 5 ms; on the jittered line a\n"
        "   calibrated call is off by up to twice the jitter, drawn alike for both builds by the seed);\n"
        "   echo ms: each echo's round trip, as the simulator logs it, less the line's two legs: the\n"
        "   marker written into the pseudo-terminal -> its echo read back there\n");
    std::printf("   %-22s %-8s %5s %5s %5s  %8s %8s  %6s %8s %8s %8s\n", "service", "build", "calls", "got",
                "calib", "marker", "worst", "echoes", "median", "p95", "max");
    for (const WindowsCallsRow &row : f.rows) {
        const QByteArray service = row.service.toLatin1();
        PrintBuild(service.constData(), "Windows", row.underWine);
        PrintBuild("", "Linux", row.onLinux);
        const std::vector<double> differences = SameSeedDifferences(row);
        if (!differences.empty())
            std::printf("   %-22s Windows - Linux, same seed: marker %+.2f median, %.2f worst\n", "",
                        Median(differences), WorstAbs(differences));
    }
    std::printf("   marker: median and worst of the calls; calib: calls calibrated by the echo\n"
                "   %zu calls in %.0f s\n",
                f.rows.size() * 2 * std::size_t(f.callsPerRow), f.wallS);
    std::fflush(stdout);
}

void PrintWindowsCallsSummary(const WindowsCallsFigures &f)
{
    std::vector<double> wineMarker, linuxMarker, differences, wineEcho, linuxEcho;
    const auto add = [](std::vector<double> &to, const std::vector<double> &from) {
        to.insert(to.end(), from.begin(), from.end());
    };
    for (const WindowsCallsRow &row : f.rows) {
        add(wineMarker, Values(row.underWine.markerErrorMs));
        add(linuxMarker, Values(row.onLinux.markerErrorMs));
        add(differences, SameSeedDifferences(row));
        add(wineEcho, row.underWine.echoMs);
        add(linuxEcho, row.onLinux.echoMs);
    }
    const auto verdict = [](bool measured, bool met) {
        return !measured ? "not measured" : met ? "met" : "MISSED";
    };
    std::printf(
        "  Windows build under wine, marker error, worst          %8.2f ms    < 5 ms     %s  (Linux %.2f)\n",
        WorstAbs(wineMarker), verdict(!wineMarker.empty(), WorstAbs(wineMarker) < 5), WorstAbs(linuxMarker));
    std::printf("    Windows - Linux, same seed, worst %.2f ms\n", WorstAbs(differences));
    std::printf(
        "  Windows build under wine, echo at the far end, p99     %8.3f ms    <= 1 ms    %s  (Linux %.3f)\n",
        Percentile(wineEcho, 99), verdict(!wineEcho.empty(), Percentile(wineEcho, 99) <= 1),
        Percentile(linuxEcho, 99));
}

} // namespace tocksmith::bench
