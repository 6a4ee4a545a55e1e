// tocksmith-sync: one synchronisation session without windows, for machines
// without a display and for scripts. It makes the window program's own
// recorded call (RecordedCall, calltally.h: the round, the tally of its
// sinks, the clock set, the line in calls.log) on the real serial port and
// event loop, redialled as asked (RunRecordedCalls); only the view differs,
// writing status and message texts to standard error. What is left here is
// reading the options, wiring the parts and printing. It reads the settings
// and never writes them.
#include "consoledevices.h"
#include "syncgates.h"
#include "syncoptions.h"
#include "syncreport.h"

#include "callgate.h"
#include "callrecord.h"
#include "calltally.h"
#include "clocksetter_system.h"
#include "clockstability.h"
#include "driftestimate.h"
#include "historyexport.h"
#include "interrupthangup.h"
#include "preferences.h"
#include "records.h"
#include "redial.h"
#include "servicechoice.h"
#include "setsystemclock.h"
#include "settingsfile.h"
#include "sinktable.h"
#include "stabilityreport.h"
#include "timeservice.h"
#include "windowsclocksetter.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace tocksmith;

namespace {

constexpr int kExitReceived = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitClockNotSet = 3;

// Replaces every wait between redials by this many milliseconds, so that the
// tests of --retry need not sleep for minutes.
const char kRedialDelayVariable[] = "TOCKSMITH_REDIAL_DELAY_MS";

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

void Warn(const QString &warning)
{
    std::fprintf(stderr, "tocksmith-sync: %s\n", qPrintable(warning));
}

// A gate's answer on standard error; when it needs no call, the skipped run
// recorded. Returns the exit status of a run that ends here, nothing when it
// goes on to call.
std::optional<int> SkipUnlessCalled(const SyncOptions &options, const Context &ctx, const RecordPlace &place,
                                    const RunGate &answer)
{
    if (!answer.warning.isEmpty())
        Warn(answer.warning);
    const CallGate &gate = answer.gate;
    std::fprintf(stderr, "tocksmith-sync: %s: %s\n", gate.call ? "calling" : "no call",
                 qPrintable(gate.reason));
    if (gate.call)
        return std::nullopt;
    for (const QString &warning : RecordSkippedRun(ctx, place, answer.now, gate.reason))
        Warn(warning);
    if (options.json)
        Print(stdout, SkippedJson(gate.reason));
    return kExitReceived;
}

// The sinks of the run, opened before dialling: a call that could feed
// nobody is not made. Each call stays on the line until each daemon has had
// enough samples to make a measurement of them: chronyd's filter asks the
// most, for SOCK and SHM alike (ntpd takes one a poll).
struct RunSinks {
    std::vector<std::unique_ptr<TimeSampleSink>> opened;
    CallTally tally;
    QString error; // the first that could not be opened, and why
};

void OpenSinks(const SyncOptions &options, RunSinks &sinks)
{
    const int samplesPerCall = options.samples ? options.samples : kChronySamplesPerCall;
    for (const SinkRequest &request : options.sinks) {
        OpenedSink opened = request.kind->open(request.value, samplesPerCall);
        if (!opened.sink) {
            sinks.error = opened.error;
            return;
        }
        sinks.tally.add(*request.kind, *opened.sink);
        sinks.opened.push_back(std::move(opened.sink));
    }
}

// What the run's last call came to, on standard output (and error), and
// the exit status it gives.
// The record's prediction of the clock's offset before the call, beside what
// the call found: how far the prediction that --if-predicted-error-above
// decides by can be trusted on this machine.
struct PredictionBefore {
    PredictedError prediction;
    QDateTime at;
};

PredictionBefore PredictBeforeCall(const RecordPlace &place)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {PredictError(CallRecord(place.dir).readLast(kEveryCall).entries, now), now};
}

int Report(const SyncOptions &options, const Context &ctx, const CallsOutcome &outcome,
           const QString &settingsWarning, const PredictionBefore &before)
{
    if (outcome.waitCutShort) {
        const QString cancelled = FailedCall(kCancelledMessage).message;
        Print(options.json ? stdout : stderr, options.json ? ErrorJson(cancelled) : cancelled.toLocal8Bit());
        return kExitFailed;
    }
    const CallOutcome &call = outcome.round.call;
    const bool feeds = !options.sinks.isEmpty();
    if (call.received()) {
        QByteArray report = options.json
            ? WithSettingsWarning(SuccessJson(ctx.session, ctx.timeSettings), settingsWarning)
            : ReceivedReport(ctx.session.received, ctx.timeSettings);
        if (options.json && outcome.clock)
            report = WithClockResult(report, *outcome.clock);
        if (options.json && feeds)
            report = WithSamplesSent(report, outcome.samplesSent);
        if (options.json && before.prediction.offsetSeconds)
            report = WithMember(report, "predictedError", PredictedErrorJson(before.prediction, before.at));
        if (options.json && outcome.entry.line)
            report = WithMember(report, "line", CallLineJson(*outcome.entry.line));
        Print(stdout, report);
        if (!options.json && outcome.entry.line)
            std::fprintf(stderr, "tocksmith-sync: the line: %s\n",
                         qPrintable(CallLineText(*outcome.entry.line)));
        if (before.prediction.offsetSeconds && before.prediction.boundSeconds && outcome.entry.offsetSeconds)
            std::fprintf(stderr, "tocksmith-sync: the record predicted %s; the call found %s\n",
                         qPrintable(PredictedErrorValueText(before.prediction)),
                         qPrintable(PredictedOffsetText(*outcome.entry.offsetSeconds)));
        if (!options.json)
            NoteOtherZone(ctx);
        return outcome.clock && !outcome.clock->ok() ? kExitClockNotSet : kExitReceived;
    }
    if (options.json) {
        QByteArray report = WithSettingsWarning(ErrorJson(call.message, call.reason), settingsWarning);
        if (feeds)
            report = WithSamplesSent(report, outcome.samplesSent);
        if (outcome.entry.line)
            report = WithMember(report, "line", CallLineJson(*outcome.entry.line));
        Print(stdout, report);
    } else if (call.failure == CallFailure::Cancelled) { // nothing was shown
        Print(stderr, call.message.toLocal8Bit());
    }
    return call.failure == CallFailure::SinkRefused ? kExitClockNotSet : kExitFailed;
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
    CallPlan plan;
    plan.numbers = options.numbers.isEmpty() ? ServiceNumbers(ctx.timeSettings, chosen) : options.numbers;
    plan.setClock = options.set;
    plan.redials = options.retries;
    plan.place = {StateDir(options, ctx.settingsDir), options.metricsFile};
    ctx.timeSettings.phoneNumber = plan.numbers.front();
    if (!options.service.isEmpty())
        ctx.timeSettings.service = QString::fromLatin1(chosen.key);

    if (options.ifUnsynchronised) {
        if (const std::optional<int> exitCode =
                SkipUnlessCalled(options, ctx, plan.place, AskChronyd(options, plan.place.dir)))
            return *exitCode;
    }
    if (options.ifPredictedErrorAbove) {
        if (const std::optional<int> exitCode =
                SkipUnlessCalled(options, ctx, plan.place, AskTheRecord(options, plan.place.dir)))
            return *exitCode;
    }
    RunSinks sinks;
    OpenSinks(options, sinks);
    if (!sinks.error.isEmpty()) {
        Warn(sinks.error);
        if (options.json)
            Print(stdout, ErrorJson(sinks.error));
        return kExitClockNotSet;
    }

    InterruptHangup interrupt(ctx);
    CallHooks hooks;
    // The next number is dialled at once; the waits come between rounds.
    hooks.nextNumber = [&plan](const CallOutcome &call, int next) {
        std::fprintf(stderr, "tocksmith-sync: %s; dialling %s (%d of %lld)\n", qPrintable(call.message),
                     qPrintable(plan.numbers.at(next)), next + 1,
                     static_cast<long long>(plan.numbers.size()));
    };
    hooks.warning = Warn;
    hooks.interrupted = [&interrupt] { return interrupt.interrupted(); };
    hooks.redialDelay = RedialWait;
    hooks.waitToRedial = [&](int attempt, std::chrono::milliseconds delay) {
        std::fprintf(stderr, "tocksmith-sync: dialling again in %lld s (%d of %d)\n",
                     static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(delay).count()),
                     attempt + 1, options.retries);
        return interrupt.sleep(ctx, delay);
    };
    const PredictionBefore before = PredictBeforeCall(plan.place);
    const CallsOutcome outcome = RunRecordedCalls(ctx, sinks.tally, plan, hooks);
    // A No is the console's own; the engine has shown no reason.
    if (outcome.clock && outcome.clock->outcome == ClockSetOutcome::Declined)
        Print(stderr,
              QStringLiteral("The clock was not set. %1 Or run with --disable-ntp.")
                  .arg(outcome.clock->reason)
                  .toLocal8Bit());
    return Report(options, ctx, outcome, settingsWarning, before);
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
    if (result.ok())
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
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (options.json)
        std::fputs(HistoryJson(history.entries, now).constData(), stdout);
    else if (options.csv)
        std::fputs(HistoryCsv(history.entries).constData(), stdout);
    else
        std::fputs(HistoryText(history.entries, now).toLocal8Bit().constData(), stdout);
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
