// tocksmith-sync: one synchronisation session without windows, for machines
// without a display and for scripts. It runs the window program's own Dial
// command (RunSyncSession) on the real serial port and event loop; only the
// view differs, writing status and message texts to standard error. It reads
// the settings and never writes them.
#include "chronyfeed.h"
#include "consoleview.h"
#include "syncoptions.h"
#include "syncreport.h"

#include "callrecord.h"
#include "calltally.h"
#include "clocksetter_system.h"
#include "clocktick.h"
#include "preferences.h"
#include "qteventpump.h"
#include "qtserialport.h"
#include "records.h"
#include "redial.h"
#include "setsystemclock.h"
#include "settingsfile.h"
#include "syncsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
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

// Told for an interrupted session, which shows no message of its own.
const char kInterruptedText[] = "Session Cancelled";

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
            if (ctx.sessionState == StateRunning)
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
        const MonoTime deadline = ctx.clock->monotonic() + delay;
        while (!m_interrupted && ctx.clock->monotonic() < deadline)
            ctx.pump->waitForEvents(deadline);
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
    if (LoadSettings(ctx))
        return {};
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    const QString path = SettingsFileToRead(ctx);
    if (path.isEmpty())
        return {}; // no settings yet: the built-in values are the settings
    return QStringLiteral("The settings file %1 cannot be read; using the built-in settings")
        .arg(QDir::toNativeSeparators(path));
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

void Print(FILE *out, const QByteArray &line)
{
    std::fputs((line + '\n').constData(), out);
    std::fflush(out);
}

int RunConsoleSync(const SyncOptions &options)
{
    QtClock clock;
    QtEventPump pump(clock);
    QtSerialPort port;
    ConsoleView view;

    Context ctx;
    ctx.view = &view;
    ctx.port = &port;
    ctx.clock = &clock;
    ctx.pump = &pump;
    ctx.settingsDir = options.settingsDir.isEmpty() ? DefaultSettingsDir() : options.settingsDir;
    const QString settingsWarning = LoadSettingsReadOnly(ctx);
    ApplyPreferences(ctx, LoadPreferences(ctx, /*keepAside=*/false));
    if (!settingsWarning.isEmpty())
        Print(stderr, settingsWarning.toLocal8Bit());

    port.setSettingsDir(ctx.settingsDir);
    if (!options.device.isEmpty()) {
        // The device is port 1 and the only port.
        port.setDeviceOverride(options.device);
        ctx.modemSettings.comPort = 0;
    }

    if (!options.number.isEmpty())
        ctx.timeSettings.phoneNumber = options.number;

    // Made before the session, so that reaching the system bus costs
    // nothing at the moment the clock is set.
    std::unique_ptr<ClockSetter> clockSetter;
    if (options.set) {
        clockSetter = MakeSystemClockSetter(&pump, &clock);
        ctx.clockSetter = clockSetter.get();
        view.setTurnOffAutomaticSync(options.disableNtp);
    }

    // Opened before dialling: a call that could feed nobody is not made.
    std::optional<ChronySockSink> chronySink;
    std::optional<ChronyFeed> chronyFeed;
    if (!options.chronySock.isEmpty()) {
        chronySink.emplace(options.chronySock);
        if (!chronySink->open()) {
            std::fprintf(stderr, "tocksmith-sync: %s\n", qPrintable(chronySink->errorText()));
            if (options.json)
                Print(stdout, ErrorJson(chronySink->errorText()));
            return kExitClockNotSet;
        }
        chronyFeed.emplace(*chronySink, options.samples ? options.samples : kChronySamplesPerCall);
    }
    CallTally tally(chronyFeed ? &*chronyFeed : nullptr);
    ctx.sampleSink = &tally;
    const CallRecord record(ctx.settingsDir);

    InterruptHangup interrupt(ctx);
    for (int attempt = 0;; ++attempt) {
        view.clearMessages();
        tally.reset();
        const QDateTime start = QDateTime::currentDateTimeUtc();
        RunSyncSession(ctx);
        StopClockTick(ctx);
        const bool received = ctx.sessionState == StateReceived;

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
        ClockAction action = ClockAction::Left;
        if (clockResult && clockResult->ok)
            action = ClockAction::Set;
        else if (chronyFeed && received && tally.samples() > 0)
            action = ClockAction::FedToChrony;
        QString message = view.lastMessage();
        if (message.isEmpty())
            message = QString::fromLatin1(kInterruptedText);
        if (const QString warning = record.append(tally.entry(ctx, start, action, message));
            !warning.isEmpty())
            std::fprintf(stderr, "tocksmith-sync: %s\n", qPrintable(warning));

        if (received) {
            QByteArray report =
                options.json ? WithSettingsWarning(SuccessJson(ctx), settingsWarning) : ReceivedText(ctx);
            if (options.json && clockResult)
                report = WithClockResult(report, *clockResult);
            if (options.json && chronySink)
                report = WithSamplesSent(report, tally.samples());
            Print(stdout, report);
            return clockResult && !clockResult->ok ? kExitClockNotSet : kExitReceived;
        }
        const bool chronydRefused = chronyFeed && chronyFeed->refused();
        if (interrupt.interrupted() || chronydRefused || attempt >= options.retries
            || !ShouldRedial(view.messages())) {
            if (options.json) {
                QByteArray report = WithSettingsWarning(ErrorJson(message), settingsWarning);
                if (chronySink)
                    report = WithSamplesSent(report, tally.samples());
                Print(stdout, report);
            } else if (view.lastMessage().isEmpty())
                Print(stderr, message.toLocal8Bit());
            return chronydRefused ? kExitClockNotSet : kExitFailed;
        }
        // The session has hung up by now; the line is free while we wait.
        const std::chrono::milliseconds delay = RedialWait(attempt);
        std::fprintf(stderr, "tocksmith-sync: dialling again in %lld s (%d of %d)\n",
                     static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(delay).count()),
                     attempt + 1, options.retries);
        if (!interrupt.sleep(ctx, delay)) {
            if (options.json)
                Print(stdout, ErrorJson(QString::fromLatin1(kInterruptedText)));
            else
                Print(stderr, kInterruptedText);
            return kExitFailed;
        }
    }
}

int PrintHistory(const SyncOptions &options)
{
    const CallRecord record(options.settingsDir.isEmpty() ? DefaultSettingsDir() : options.settingsDir);
    const CallHistory history = record.readLast(kHistoryRows);
    if (!history.warning.isEmpty())
        std::fprintf(stderr, "tocksmith-sync: %s\n", qPrintable(history.warning));
    std::fputs(qPrintable(HistoryTable(history.entries)), stdout);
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
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "tocksmith-sync: %s\n\n%s", qPrintable(options.error),
                     qPrintable(SyncUsageText()));
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(qPrintable(SyncUsageText()), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tocksmith-sync %s\n", TOCKSMITH_VERSION_TEXT);
        return 0;
    }
    if (!options.settingsDir.isEmpty() && !QDir(options.settingsDir).exists()) {
        std::fprintf(stderr, "tocksmith-sync: no such settings folder: %s\n",
                     qPrintable(options.settingsDir));
        return kExitUsage;
    }
    if (options.history)
        return PrintHistory(options);
    return RunConsoleSync(options);
}
