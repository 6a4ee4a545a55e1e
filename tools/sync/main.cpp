// tocksmith-sync: one synchronisation session without windows, for machines
// without a display and for scripts. It runs the window program's own Dial
// command (RunSyncSession) on the real serial port and event loop; only the
// view differs, writing status and message texts to standard error. It reads
// the settings and never writes them.
#include "consoleview.h"
#include "syncoptions.h"
#include "syncreport.h"

#include "clocksetter_system.h"
#include "qteventpump.h"
#include "qtserialport.h"
#include "records.h"
#include "setsystemclock.h"
#include "settingsfile.h"
#include "clocktick.h"
#include "syncsession.h"

#include <QCoreApplication>
#include <QDir>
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

private:
    std::optional<QSocketNotifier> m_notifier;
    bool m_interrupted = false;
};

// Built-in values, then the settings file read over them; built-in values
// again when it cannot be read. Nothing is written.
void LoadSettingsReadOnly(Context &ctx)
{
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    if (!LoadSettings(ctx)) {
        SetModemDefaults(ctx.modemSettings);
        SetTimeDefaults(ctx.timeSettings);
    }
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
    LoadSettingsReadOnly(ctx);

    port.setSettingsDir(ctx.settingsDir);
    if (!options.device.isEmpty()) {
        // The device is port 1 and the only port.
        port.setDeviceOverride(options.device);
        ctx.modemSettings.comPort = 0;
    }

    // Made before the session, so that reaching the system bus costs
    // nothing at the moment the clock is set.
    std::unique_ptr<ClockSetter> clockSetter;
    if (options.set) {
        clockSetter = MakeSystemClockSetter(&pump, &clock);
        ctx.clockSetter = clockSetter.get();
        view.setTurnOffAutomaticSync(options.disableNtp);
    }

    InterruptHangup interrupt(ctx);
    RunSyncSession(ctx);
    StopClockTick(ctx);

    if (ctx.sessionState == StateReceived) {
        // A refusal's reason goes to standard error through the view.
        std::optional<ClockSetResult> clockResult;
        if (options.set) {
            clockResult = SetSystemClock(ctx);
            // A No is the console's own; the engine has shown no reason.
            if (clockResult->declined)
                Print(stderr, QStringLiteral("The clock was not set. %1 Or run with --disable-ntp.")
                                  .arg(clockResult->reason)
                                  .toLocal8Bit());
        }
        QByteArray report = options.json ? SuccessJson(ctx) : ReceivedText(ctx);
        if (options.json && clockResult)
            report = WithClockResult(report, *clockResult);
        Print(stdout, report);
        return clockResult && !clockResult->ok ? kExitClockNotSet : kExitReceived;
    }
    QString message = view.lastMessage();
    if (message.isEmpty())
        message = QString::fromLatin1(kInterruptedText);
    if (options.json)
        Print(stdout, ErrorJson(message));
    else if (view.lastMessage().isEmpty())
        Print(stderr, message.toLocal8Bit());
    return kExitFailed;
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
        std::fprintf(stderr, "tocksmith-sync: %s\n\n%s", qPrintable(options.error), qPrintable(SyncUsageText()));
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
        std::fprintf(stderr, "tocksmith-sync: no such settings folder: %s\n", qPrintable(options.settingsDir));
        return kExitUsage;
    }
    return RunConsoleSync(options);
}
