// tocksmith-sync: one synchronisation session without windows, for machines
// without a display and for scripts. It runs the window program's own Dial
// command (RunSyncSession) on the real serial port and event loop; only the
// view differs, writing status and message texts to standard error. It reads
// the settings and never writes them.
#include "consoledevices.h"
#include "syncoptions.h"
#include "syncreport.h"

#include "callgate.h"
#include "callrecord.h"
#include "calltally.h"
#include "chronysock.h"
#include "clocksetter_system.h"
#include "clocktick.h"
#include "driftestimate.h"
#include "historyexport.h"
#include "metricsfile.h"
#include "ntpshm.h"
#include "numberround.h"
#include "preferences.h"
#include "records.h"
#include "redial.h"
#include "servicechoice.h"
#include "setsystemclock.h"
#include "settingsfile.h"
#include "syncsession.h"
#include "timeservice.h"
#include "windowsclocksetter.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using namespace tocksmith;

namespace {

constexpr int kExitReceived = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitClockNotSet = 3;

// Replaces every wait between redials by this many milliseconds, so that the
// tests of --retry need not sleep for minutes.
const char kRedialDelayVariable[] = "TOCKSMITH_REDIAL_DELAY_MS";

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// Ctrl-C or a termination request hangs up as the Hangup button does, so the
// line is never left open; it runs nested inside the session's wait.
class InterruptHangup {
public:
    explicit InterruptHangup(Context &ctx)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
            return;
        m_notifier.emplace(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&*m_notifier, &QSocketNotifier::activated, [this, &ctx] {
            char byte;
            [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
            m_interrupted = true;
            if (ctx.session.state == StateRunning)
                CancelSyncSession(ctx);
        });
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
    }
    bool interrupted() const { return m_interrupted; }

    // Sleeps for delay on the event pump (a signal wakes it) and returns
    // false when the user interrupted the wait.
    bool sleep(Context &ctx, std::chrono::milliseconds delay) const
    {
        const MonoTime deadline = ctx.devices.clock.monotonic() + delay;
        while (!m_interrupted && ctx.devices.clock.monotonic() < deadline)
            ctx.devices.pump.waitForEvents(deadline);
        return !m_interrupted;
    }

private:
    std::optional<QSocketNotifier> m_notifier;
    bool m_interrupted = false;
};

// Built-in values, then the settings file read over them; built-in values
// again when it cannot be read. Nothing is written, so a file that cannot be
// read stays as it is: the returned warning says so, since the session then
// dials with values the user never chose. Empty when there is nothing to say.
QString LoadSettingsReadOnly(Context &ctx)
{
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    if (LoadSettings(ctx.settingsDir, ctx.modemSettings, ctx.timeSettings))
        return {};
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    const QString path = SettingsFileToRead(ctx.settingsDir);
    if (path.isEmpty())
        return {}; // no settings yet: the built-in values are the settings
    return QStringLiteral("The settings file %1 cannot be read; using the built-in settings")
        .arg(QDir::toNativeSeparators(path));
}

// The time printed is in the settings' zone; when this computer keeps
// another, standard error says so, and where the zone is set.
void NoteOtherZone(const Context &ctx)
{
    const QDateTime utc = ReceivedUtc(ctx.session.received, ctx.devices.clock);
    if (!utc.isValid())
        return;
    const int here = SystemUtcOffsetAt(utc.toMSecsSinceEpoch());
    const int settings = SettingsUtcOffset(ctx.timeSettings);
    if (here == settings)
        return;
    std::fprintf(stderr,
                 "tocksmith-sync: the time above is in %s, the settings' zone (Options -> Time in the "
                 "window program); this computer is on %s\n",
                 qPrintable(ConsoleUtcOffsetText(settings)), qPrintable(ConsoleUtcOffsetText(here)));
}

// The wait before redial number attempt + 1, or the tests' shorter one.
std::chrono::milliseconds RedialWait(int attempt)
{
    bool ok = false;
    const int override =
        QProcessEnvironment::systemEnvironment().value(QLatin1String(kRedialDelayVariable)).toInt(&ok);
    if (ok && override >= 0)
        return std::chrono::milliseconds(override);
    return RedialDelay(attempt);
}

// systemd names a unit's StateDirectory= folders here, separated by colons.
const char kStateDirectoryVariable[] = "STATE_DIRECTORY";

// calls.log's folder: --state-dir, else the folder systemd made for the
// service's state (the first, when it names several), else the settings
// folder, where the window program records its calls.
QString StateDir(const SyncOptions &options, const QString &settingsDir)
{
    if (!options.stateDir.isEmpty())
        return options.stateDir;
    const QString fromSystemd =
        qEnvironmentVariable(kStateDirectoryVariable).section(u':', 0, 0, QString::SectionSkipEmpty);
    return fromSystemd.isEmpty() ? settingsDir : fromSystemd;
}

QString SettingsDir(const SyncOptions &options)
{
    return options.settingsDir.isEmpty() ? DefaultSettingsDir() : options.settingsDir;
}

void Print(FILE *out, const QByteArray &line)
{
    std::fputs((line + '\n').constData(), out);
    std::fflush(out);
}

// Adds the run's line (a call, or a skipped run) to calls.log and, with
// --metrics-file, writes the metrics with it last. What fails is told on
// standard error; the run stands.
void RecordRun(const SyncOptions &options, const CallRecord &record, const CallEntry &entry)
{
    // Read before the append, so that the metrics tell this run even when
    // the record cannot take it.
    const QList<CallEntry> recorded =
        options.metricsFile.isEmpty() ? QList<CallEntry>() : record.readLast(kEveryCall).entries;
    if (const QString warning = record.append(entry); !warning.isEmpty())
        std::fprintf(stderr, "tocksmith-sync: %s\n", qPrintable(warning));
    if (!options.metricsFile.isEmpty()) {
        const QByteArray metrics = MetricsText(CallsWith(recorded, entry));
        if (const QString warning = WriteMetricsFile(options.metricsFile, metrics); !warning.isEmpty())
            std::fprintf(stderr, "tocksmith-sync: %s\n", qPrintable(warning));
    }
}

// --if-unsynchronised: asks chronyd whether the run needs to call, and when
// not, records the skipped run. Returns the exit status of a run that ends
// here, nothing when it goes on to call.
std::optional<int> SkipWhenSynchronised(const SyncOptions &options, const Context &ctx,
                                        const CallRecord &record)
{
    constexpr int kAllCalls = std::numeric_limits<int>::max();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const CallGate gate = DecideCall(QueryChronyTracking(options.chronycHost), RefidFromText(options.refid),
                                     options.maxDistance, LastGoodCall(record.readLast(kAllCalls).entries),
                                     now, options.atLeastEveryDays);
    std::fprintf(stderr, "tocksmith-sync: %s: %s\n", gate.call ? "calling" : "no call",
                 qPrintable(gate.reason));
    if (gate.call)
        return std::nullopt;
    CallEntry skipped = CallTally().entry(ctx, now, ClockAction::Left, gate.reason);
    skipped.kind = EntryKind::Skipped;
    RecordRun(options, record, skipped);
    if (options.json)
        Print(stdout, SkippedJson(gate.reason));
    return kExitReceived;
}

int RunConsoleSync(const SyncOptions &options)
{
    ConsoleDevices devices(options.set);
    SystemSerialPort &port = devices.port;
    ConsoleView &view = devices.view;
    view.setTurnOffAutomaticSync(options.set && options.disableNtp);

    Context ctx(devices.devices());
    ctx.settingsDir = SettingsDir(options);
    const QString settingsWarning = LoadSettingsReadOnly(ctx);
    ApplyPreferences(ctx, LoadPreferences(ctx.settingsDir, /*keepAside=*/false));
    if (!settingsWarning.isEmpty())
        Print(stderr, settingsWarning.toLocal8Bit());

    port.setSettingsDir(ctx.settingsDir);
    if (!options.device.isEmpty()) {
        // The device is port 1 and the only port.
        port.setDeviceOverride(options.device);
        ctx.modemSettings.comPort = 0;
    }

    // The settings' numbers are another service's unless they choose it too.
    const TimeService &chosen =
        options.service.isEmpty() ? ServiceFor(ctx.timeSettings) : *ServiceNamed(options.service);
    const QStringList numbers =
        options.numbers.isEmpty() ? ServiceNumbers(ctx.timeSettings, chosen) : options.numbers;
    ctx.timeSettings.phoneNumber = numbers.front();
    if (!options.service.isEmpty())
        ctx.timeSettings.service = QString::fromLatin1(chosen.key);

    const CallRecord record(StateDir(options, ctx.settingsDir));
    if (options.ifUnsynchronised) {
        if (const std::optional<int> exitCode = SkipWhenSynchronised(options, ctx, record))
            return *exitCode;
    }

    // Opened before dialling: a call that could feed nobody is not made.
    std::optional<ChronySockSink> chronySink;
    std::optional<NtpShmSink> shmSink;
    TimeSampleSink *feed = nullptr;
    const auto cannotFeed = [&options](const QString &error) {
        std::fprintf(stderr, "tocksmith-sync: %s\n", qPrintable(error));
        if (options.json)
            Print(stdout, ErrorJson(error));
        return kExitClockNotSet;
    };
    // Each call stays on the line until the daemon has had enough samples to
    // make a measurement of them: chronyd's filter asks the most, for SOCK
    // and SHM alike (ntpd takes one a poll).
    const int samplesPerCall = options.samples ? options.samples : kChronySamplesPerCall;
    if (!options.chronySock.isEmpty()) {
        feed = &chronySink.emplace(options.chronySock, samplesPerCall);
        if (!chronySink->open())
            return cannotFeed(chronySink->errorText());
    }
    if (options.ntpShmUnit) {
        feed = &shmSink.emplace(*options.ntpShmUnit, samplesPerCall);
        if (!shmSink->open())
            return cannotFeed(shmSink->errorText());
    }
    // Counts what the feed took, for calls.log and the report.
    CallTally tally(feed);

    InterruptHangup interrupt(ctx);
    for (int attempt = 0;; ++attempt) {
        tally.reset();
        const QDateTime start = QDateTime::currentDateTimeUtc();
        // The next number is dialled at once; the waits below come between rounds.
        const RoundOutcome round =
            RunNumberRound(ctx, numbers, {tally}, [&numbers](const CallOutcome &call, int next) {
                std::fprintf(stderr, "tocksmith-sync: %s; dialling %s (%d of %lld)\n",
                             qPrintable(call.message), qPrintable(numbers.at(next)), next + 1,
                             static_cast<long long>(numbers.size()));
            });
        const CallOutcome &call = round.call;
        StopClockTick(ctx);
        const bool received = ctx.session.state == StateReceived;

        std::optional<ClockSetResult> clockResult;
        if (received && options.set) {
            clockResult = SetSystemClock(ctx); // a refusal's reason goes to standard error through the view
            // A No is the console's own; the engine has shown no reason.
            if (clockResult->declined)
                Print(stderr,
                      QStringLiteral("The clock was not set. %1 Or run with --disable-ntp.")
                          .arg(clockResult->reason)
                          .toLocal8Bit());
        }
        // A daemon that took samples steers the clock by them, whether or
        // not the call got its time.
        ClockAction action = ClockAction::Left;
        if (clockResult && clockResult->ok)
            action = ClockAction::Set;
        else if (chronySink && tally.samples() > 0)
            action = ClockAction::FedToChrony;
        else if (shmSink && tally.samples() > 0)
            action = ClockAction::FedToNtpShm;
        const QString &message = call.message;
        CallEntry entry = tally.entry(ctx, start, action, message);
        entry.answered = round.answered;
        RecordRun(options, record, entry);

        if (received) {
            QByteArray report = options.json
                ? WithSettingsWarning(SuccessJson(ctx.session, ctx.timeSettings), settingsWarning)
                : ReceivedReport(ctx.session.received, ctx.timeSettings);
            if (options.json && clockResult)
                report = WithClockResult(report, *clockResult);
            if (options.json && feed)
                report = WithSamplesSent(report, tally.samples());
            Print(stdout, report);
            if (!options.json)
                NoteOtherZone(ctx);
            return clockResult && !clockResult->ok ? kExitClockNotSet : kExitReceived;
        }
        const bool feedRefused = call.failure == CallFailure::SinkRefused;
        if (interrupt.interrupted() || attempt >= options.retries || !ShouldRedial(call)) {
            if (options.json) {
                QByteArray report = WithSettingsWarning(ErrorJson(message, call.reason), settingsWarning);
                if (feed)
                    report = WithSamplesSent(report, tally.samples());
                Print(stdout, report);
            } else if (call.failure == CallFailure::Cancelled) // nothing was shown
                Print(stderr, message.toLocal8Bit());
            return feedRefused ? kExitClockNotSet : kExitFailed;
        }
        // The session has hung up by now; the line is free while we wait.
        const std::chrono::milliseconds delay = RedialWait(attempt);
        std::fprintf(stderr, "tocksmith-sync: dialling again in %lld s (%d of %d)\n",
                     static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(delay).count()),
                     attempt + 1, options.retries);
        if (!interrupt.sleep(ctx, delay)) {
            const QString cancelled = FailedCall(kCancelledMessage).message;
            if (options.json)
                Print(stdout, ErrorJson(cancelled));
            else
                Print(stderr, cancelled.toLocal8Bit());
            return kExitFailed;
        }
    }
}

// --step-clock: moves the clock by the step, from the system time of the
// moment it is applied, with this process's rights (on Windows, those the
// window program had it started with). No call, no settings.
int StepClock(double seconds)
{
    static_assert(ClockStepSet == kExitReceived && ClockStepUsage == kExitUsage
                  && ClockStepNotSet == kExitClockNotSet);
    QtClock clock;
    QtEventPump pump(clock);
    const std::unique_ptr<ClockSetter> setter = MakeSystemClockSetter(pump, clock);
    const auto step =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    const auto target =
        std::chrono::round<std::chrono::milliseconds>((clock.systemTime() + step).time_since_epoch());
    const ClockSetResult result =
        setter->setSystemClock(QDateTime::fromMSecsSinceEpoch(target.count(), Qt::UTC));
    if (result.ok)
        return kExitReceived;
    std::fprintf(stderr, "tocksmith-sync: The clock was not set. %s\n", qPrintable(result.reason));
    return kExitClockNotSet;
}

// The table shows the newest calls; the drift, JSON and CSV rest on all.
int PrintHistory(const SyncOptions &options)
{
    const CallRecord record(StateDir(options, SettingsDir(options)));
    const CallHistory history = record.readLast(kEveryCall);
    if (!history.warning.isEmpty())
        std::fprintf(stderr, "tocksmith-sync: %s\n", qPrintable(history.warning));
    if (options.json)
        std::fputs(HistoryJson(history.entries).constData(), stdout);
    else if (options.csv)
        std::fputs(HistoryCsv(history.entries).constData(), stdout);
    else
        std::fputs(HistoryText(history.entries).toLocal8Bit().constData(), stdout);
    return history.warning.isEmpty() ? kExitReceived : kExitFailed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The per-user settings folder is named after the application: share the
    // window program's.
    QCoreApplication::setApplicationName(QStringLiteral("Tocksmith"));
    const SyncOptions options = ParseSyncOptions(app.arguments().mid(1));
    // A usage error: the one line that says what is wrong, and where the
    // rest is.
    const auto usageError = [](const QString &error) {
        std::fprintf(stderr, "tocksmith-sync: %s\nTry 'tocksmith-sync --help' for the options.\n",
                     qPrintable(error));
        return kExitUsage;
    };
    if (!options.error.isEmpty())
        return usageError(options.error);
    if (options.help) {
        std::fputs(qPrintable(SyncUsageText()), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tocksmith-sync %s\n", TOCKSMITH_VERSION_TEXT);
        return 0;
    }
    if (!options.settingsDir.isEmpty() && !QDir(options.settingsDir).exists())
        return usageError(QStringLiteral("no such settings folder: %1").arg(options.settingsDir));
    if (!options.stateDir.isEmpty() && !QDir(options.stateDir).exists())
        return usageError(QStringLiteral("no such state folder: %1").arg(options.stateDir));
    if (options.stepClock)
        return StepClock(*options.stepClock);
    if (options.history)
        return PrintHistory(options);
    return RunConsoleSync(options);
}
