// Seeded calls of tocksmith-sync over a noisy line, as a user runs them: the
// built program against the simulator on a pseudo-terminal, each call with
// its own seed and a settings folder of its own, and, for half of them, a
// daemon's socket to feed. A call mostly waits (pauses, ring, one line a
// second), so many run at once, driven from one event loop: each call's
// processes and the sink's socket are watched, never waited on.
//
// The sink is the bench's own datagram socket in place of chronyd's SOCK
// socket: tocksmith-sync sends it what it would send chronyd, and each
// datagram is judged against the simulator's truth. The service's clock is
// the system clock plus the call's --offset, so a sample's offset must be
// that offset, less what the line delays an uncalibrated marker by.
#include "benchsupport.h"

#include "builtinsettings.h"
#include "chronysock.h"
#include "preferences.h"
#include "settingsfile.h"
#include "simprocess.h"
#include "syncrun.h"
#include "testpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tocksmith::bench {

namespace {

// The line each way, and the service's own guess of it before a measurement.
constexpr double kLineDelayMs = 60;
constexpr double kJitterMs = 2;
// Within this of the truth a calibrated call is right; an uncalibrated one
// within the line's delay less the service's advance, and this.
constexpr double kRightWithinMs = 5;
// A second's error or more is a wrong second, never timing.
constexpr double kWrongSecondMs = 500;
// A call that has not ended by then is killed, and counts as failed.
constexpr int kCallLimitMs = 150000;

struct ServiceRow {
    const char *label;
    const char *key;
    bool calibrate;   // the program's "Calibrate line delay" preference
    double advanceMs; // how early the service sends an unmeasured marker
};
// clang-format off
constexpr ServiceRow kServiceRows[] = {
    {"NIST without echo", "nist", false, 45},
    {"NIST calibrated", "nist", true, 45},
    {"USNO", "usno", true, 0},
    {"TF.583 without echo", "tf583", false, 50},
    {"TF.583 calibrated", "tf583", true, 50},
};
// clang-format on

const QStringList kEveryKind{QStringLiteral("--fault"), QStringLiteral("noise"), QStringLiteral("--fault"),
                             QStringLiteral("noise=shifted-seconds,digit,duplicate,resent-late")};

struct Profile {
    const char *name;
    const char *text;
    QStringList simArguments;
};
const Profile kProfiles[] = {
    {"A", "every kind of noise at 5 % a second", kEveryKind},
    {"B", "seconds shifted on half the lines, every other kind at 5 % a second",
     kEveryKind + QStringList{QStringLiteral("--noise-rate"), QStringLiteral("shifted-seconds=0.5")}},
};

// One call under way.
struct Call {
    std::size_t row = 0;
    int seed = 0;
    double offsetSeconds = 0;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<test::SimProcess> sim;
    std::unique_ptr<QProcess> sync;
    int sinkFd = -1;
    std::unique_ptr<QSocketNotifier> sinkNotifier;
    std::vector<ChronySockDatagram> received;
    QElapsedTimer started;
    bool killed = false; // outlived kCallLimitMs
    QString setUpError;
};

// An unmeasured marker arrives late by the line's delay less the service's
// advance, which the program cannot know: so far off is still right.
double UncalibratedBoundMs(const ServiceRow &service)
{
    return std::abs(kLineDelayMs - service.advanceMs) + 2 * kJitterMs + kRightWithinMs;
}

QString Slug(const NoisyCallsRow &row)
{
    QString slug =
        row.service + QLatin1Char('-') + row.profile + (row.sink ? QStringLiteral("-sink") : QString());
    slug.replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char('.'));
    return slug.toLower();
}

bool WriteFolder(const QString &dir, const ServiceRow &service)
{
    // The built-in settings with a short hang-up string, the service chosen
    // as Options -> Time keeps it, and calibration as the row wants it.
    const QByteArray written =
        test::WriteSettingsFile(QDir(dir).filePath(QString::fromLatin1(kPrimarySettingsName)),
                                [&](ModemSettings &modem, TimeSettings &time) {
                                    modem.hangupString = QStringLiteral("~+++~~ATH");
                                    test::ChooseServiceAsOptionsDo(dir, QString::fromLatin1(service.key),
                                                                   time);
                                });
    Preferences preferences = LoadPreferences(dir, false);
    preferences.calibrateLineDelay = service.calibrate;
    return !written.isEmpty() && SavePreferences(dir, preferences);
}

int OpenSink(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || std::size_t(name.size()) >= sizeof address.sun_path) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void Drain(Call &call)
{
    ChronySockDatagram datagram{};
    while (call.sinkFd >= 0 && recv(call.sinkFd, &datagram, sizeof datagram, 0) == ssize_t(sizeof datagram))
        if (datagram.magic == kChronySockMagic)
            call.received.push_back(datagram);
}

bool StartCall(Call &call, const NoisyCallsRow &row, const ServiceRow &service, const Profile &profile)
{
    call.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tocksmith-noisy-XXXXXX"));
    const QDir dir(call.dir->path());
    if (!call.dir->isValid() || !WriteFolder(dir.path(), service)) {
        call.setUpError = QStringLiteral("no settings folder");
        return false;
    }
    call.sim = std::make_unique<test::SimProcess>();
    const QStringList simArguments =
        QStringList{QStringLiteral("--service"), QString::fromLatin1(service.key),
                    // The dial's result must come after the pause that follows
                    // the dial command, or it is discarded with the echo.
                    QStringLiteral("--ring"), QStringLiteral("3"), QStringLiteral("--offset"),
                    QString::number(call.offsetSeconds, 'f', 3), QStringLiteral("--line-delay"),
                    QString::number(kLineDelayMs), QStringLiteral("--jitter"), QString::number(kJitterMs),
                    QStringLiteral("--seed"), QString::number(call.seed), QStringLiteral("--log"),
                    dir.filePath(QStringLiteral("sim.log"))}
        + profile.simArguments;
    if (!call.sim->start(simArguments, dir.filePath(QStringLiteral("COM1")))) {
        call.setUpError = call.sim->errorText();
        return false;
    }
    QStringList arguments{QStringLiteral("--json"),
                          QStringLiteral("--settings-dir"),
                          dir.path(),
                          QStringLiteral("--state-dir"),
                          dir.path(),
                          QStringLiteral("--device"),
                          dir.filePath(QStringLiteral("COM1"))};
    if (row.sink) {
        const QString path = dir.filePath(QStringLiteral("chrony.sock"));
        call.sinkFd = OpenSink(path);
        if (call.sinkFd < 0) {
            call.setUpError = QStringLiteral("no socket at ") + path;
            return false;
        }
        call.sinkNotifier = std::make_unique<QSocketNotifier>(call.sinkFd, QSocketNotifier::Read);
        QObject::connect(call.sinkNotifier.get(), &QSocketNotifier::activated, [&call] { Drain(call); });
        arguments << QStringLiteral("--chrony-sock") << path;
    }
    call.sync = std::make_unique<QProcess>();
    test::StartSync(*call.sync, arguments);
    call.started.start();
    return true;
}

// Keeps what a wrong call left, so that it can be read and run again.
void Keep(const Call &call, const NoisyCallsRow &row, const QString &keptIn, const QByteArray &out,
          const QByteArray &err)
{
    const QString into =
        QDir(keptIn).filePath(Slug(row) + QStringLiteral("-seed") + QString::number(call.seed));
    QDir().mkpath(into);
    const QDir from(call.dir->path());
    for (const QString &name : {QStringLiteral("sim.log"), QStringLiteral("calls.log")}) {
        QFile::remove(QDir(into).filePath(name));
        QFile::copy(from.filePath(name), QDir(into).filePath(name));
    }
    for (const auto &[name, bytes] :
         {std::pair{QStringLiteral("sync.out"), out}, {QStringLiteral("sync.err"), err}}) {
        QFile file(QDir(into).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
}

void Judge(Call &call, NoisyCallsRow &row, const ServiceRow &service, const QString &keptIn)
{
    Drain(call);
    const QByteArray out = call.sync->readAllStandardOutput();
    const QByteArray err = call.sync->readAllStandardError();
    const bool exited = call.sync->exitStatus() == QProcess::NormalExit;
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    ++row.calls;

    bool keep = false;
    QString note;
    int wrongSamples = 0;
    for (const ChronySockDatagram &sample : call.received) {
        const double errorMs = (sample.offset - call.offsetSeconds) * 1e3;
        ++row.samplesSent;
        if (std::abs(errorMs) >= kWrongSecondMs) {
            ++row.wrongSamples;
            keep = true;
            if (++wrongSamples <= 3)
                note += QString::asprintf(" sample %+.3f s;", errorMs / 1e3);
        } else {
            row.worstSampleMs = std::max(row.worstSampleMs, std::abs(errorMs));
        }
    }
    if (!exited || call.sync->exitCode() != 0 || !json.contains(QStringLiteral("offset"))) {
        ++row.failed;
        const QString message = json.value(QStringLiteral("error")).toString();
        ++row.failures[!message.isEmpty() ? message
                           : call.killed  ? QStringLiteral("(killed after %1 s)").arg(kCallLimitMs / 1000)
                                         : QStringLiteral("(no result: exit %1)").arg(call.sync->exitCode())];
        if (!call.received.empty())
            ++row.failedAfterSamples;
    } else {
        const double errorMs = (json.value(QStringLiteral("offset")).toDouble() - call.offsetSeconds) * 1e3;
        const bool calibrated = json.value(QStringLiteral("calibrated")).toBool();
        const double bound = calibrated ? kRightWithinMs : UncalibratedBoundMs(service);
        if (std::abs(errorMs) >= kWrongSecondMs) {
            ++row.wrong;
            keep = true;
            note += QString::asprintf(" result %+.3f s;", errorMs / 1e3);
        } else if (std::abs(errorMs) <= bound) {
            ++row.right;
            row.worstRightMs = std::max(row.worstRightMs, std::abs(errorMs));
        } else {
            ++row.off;
            row.worstOffMs = std::max(row.worstOffMs, std::abs(errorMs));
        }
    }
    if (wrongSamples > 3)
        note += QStringLiteral(" %1 wrong samples in all;").arg(wrongSamples);
    if (keep) {
        Keep(call, row, keptIn, out, err);
        note.chop(1);
        row.wrongCalls[call.seed] = QStringLiteral("seed %1, --offset %2:%3")
                                        .arg(call.seed)
                                        .arg(call.offsetSeconds, 0, 'f', 3)
                                        .arg(note);
    }
}

void EndCall(Call &call)
{
    if (call.sync && call.sync->state() != QProcess::NotRunning) {
        call.sync->kill();
        call.sync->waitForFinished(3000);
    }
    if (call.sim)
        call.sim->stop();
    call.sinkNotifier.reset();
    if (call.sinkFd >= 0)
        close(call.sinkFd);
    call.sinkFd = -1;
    call.dir.reset();
    // Its own finished() may be under way.
    if (call.sync)
        call.sync.release()->deleteLater();
}

} // namespace

std::vector<QString> NoisyProfileTexts()
{
    std::vector<QString> texts;
    for (const Profile &profile : kProfiles)
        texts.push_back(QString::fromLatin1(profile.name) + QStringLiteral(": ")
                        + QString::fromLatin1(profile.text) + QStringLiteral(" (tocksmith-modem-sim ")
                        + profile.simArguments.join(u' ') + QLatin1Char(')'));
    return texts;
}

NoisyLineFigures MeasureNoisyLines(int callsPerRow, int atOnce)
{
    NoisyLineFigures figures;
    figures.callsPerRow = callsPerRow;
    figures.atOnce = atOnce;
    figures.lineDelayMs = kLineDelayMs;
    figures.jitterMs = kJitterMs;
    figures.keptIn =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../noisy-calls"));
    QDir(figures.keptIn).removeRecursively();

    // Rows by profile, then sink, then service, as they are printed.
    struct RowOf {
        const Profile *profile;
        const ServiceRow *service;
    };
    std::vector<RowOf> rowOf;
    for (const Profile &profile : kProfiles)
        for (const bool sink : {false, true})
            for (const ServiceRow &service : kServiceRows) {
                NoisyCallsRow row;
                row.service = QString::fromLatin1(service.label);
                row.profile = QString::fromLatin1(profile.name);
                row.sink = sink;
                figures.rows.push_back(row);
                rowOf.push_back({&profile, &service});
            }
    // Calls in the order they start: the seeds of every row side by side, so
    // that a short run still covers every row. Each call's service clock is
    // ahead by its own fraction of a second, so that the calls' markers do
    // not all fall on the same instant.
    std::vector<std::unique_ptr<Call>> calls;
    for (int seed = 1; seed <= callsPerRow; ++seed)
        for (std::size_t row = 0; row < figures.rows.size(); ++row) {
            auto call = std::make_unique<Call>();
            call->row = row;
            call->seed = seed;
            call->offsetSeconds = 0.1 + std::fmod(0.137 * double(calls.size()), 0.8);
            calls.push_back(std::move(call));
        }

    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    std::size_t next = 0, running = 0, ended = 0;
    std::function<void()> startMore;
    const auto finish = [&](Call &call) {
        NoisyCallsRow &row = figures.rows[call.row];
        if (call.setUpError.isEmpty())
            Judge(call, row, *rowOf[call.row].service, figures.keptIn);
        else {
            ++row.calls;
            ++row.failed;
            ++row.failures[QStringLiteral("(bench: %1)").arg(call.setUpError)];
        }
        EndCall(call);
        --running;
        ++ended;
        if (ended == calls.size())
            loop.quit();
        else
            QTimer::singleShot(0, &loop, startMore);
    };
    startMore = [&] {
        while (running < std::size_t(atOnce) && next < calls.size()) {
            Call &call = *calls[next++];
            ++running;
            const RowOf &of = rowOf[call.row];
            if (!StartCall(call, figures.rows[call.row], *of.service, *of.profile)) {
                QTimer::singleShot(0, &loop, [&finish, &call] { finish(call); });
                continue;
            }
            QObject::connect(call.sync.get(), &QProcess::finished, &loop, [&finish, &call] { finish(call); });
        }
    };
    // A call that outlives its limit is ended; its end is judged as any other.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        for (const auto &call : calls)
            if (call->sync && call->sync->state() == QProcess::Running
                && call->started.elapsed() > kCallLimitMs) {
                call->killed = true;
                call->sync->kill();
            }
    });
    watchdog.start(1000);
    QTimer::singleShot(0, &loop, startMore);
    if (!calls.empty())
        loop.exec();
    figures.wallS = double(wall.elapsed()) / 1e3;
    return figures;
}

} // namespace tocksmith::bench
