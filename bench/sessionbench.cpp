// One whole synchronisation session (find, initialise, dial, capture, decode,
// hang up) against the simulator, on the program's real serial port, clock
// and event pump (or the polling reference), with a clock setter that only
// records what it is given.
//
// The service clock runs ahead of the system clock by a fractional offset, so
// the service's truth at any system instant is that instant plus the offset.
// The process runs with TZ=UTC and the settings say zone 0 without daylight
// saving, so the received local time is UTC and can be compared directly.
#include "benchsupport.h"
#include "pollingpump.h"

#include "clocksetter.h"
#include "clocksetter_privatebus.h"
#include "clocksetter_timedated.h"
#include "clocktick.h"
#include "context.h"
#include "fakeclocksetter.h"
#include "modemlink.h"
#include "qteventpump.h"
#include "servicechoice.h"
#include "setsystemclock.h"
#include "simprocess.h"
#include "syncsession.h"
#include "systemclocks.h"
#include "systemserialport.h"
#include "timeservice.h"
#include "waits.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tocksmith::bench {

namespace {

class BenchView final : public SessionView {
public:
    struct Status {
        QString text;
        std::int64_t realtimeNs;
    };
    void setStatusText(const QString &text) override { statuses.push_back({text, RealtimeNs()}); }
    void setToolbarEnabled(const ToolbarRow &) override {}
    void showMessage(const QString &text) override { messages << text; }
    void setSystemTimeText(const QString &) override {}
    void setReceivedTimeText(const QString &) override {}
    void beep() override {}

    std::int64_t firstStatus(const QString &text) const
    {
        for (const Status &s : statuses)
            if (s.text == text)
                return s.realtimeNs;
        return 0;
    }

    std::vector<Status> statuses;
    QStringList messages;
};

class RecordingSetter final : public ClockSetter {
public:
    struct Call {
        std::int64_t valueNs;
        std::int64_t calledAtNs; // the system clock when the value arrived
    };
    ClockSetResult setSystemClock(const QDateTime &utc) override
    {
        calls.push_back({utc.toMSecsSinceEpoch() * 1'000'000, RealtimeNs()});
        return {ClockSetOutcome::Set};
    }
    std::vector<Call> calls;
};

constexpr int kAuthorisationDialogMs = 3000;

// Lets the program's event loop run (the clock tick goes on) for a while.
void RunEventsFor(EventPump &pump, Clock &clock, std::chrono::milliseconds length)
{
    const MonoTime end = clock.monotonic() + length;
    while (clock.monotonic() < end)
        pump.waitForEvents(end);
}

} // namespace

SessionFigures MeasureSession(const QString &service, PumpKind pumpKind, double offsetSeconds,
                              double ringSeconds, const QStringList &lineArgs, bool calibrate)
{
    SessionFigures figures;
    const TimeService *named = ServiceNamed(service);
    figures.service = named ? QString::fromLatin1(named->name) : service;
    figures.pump = pumpKind;

    QTemporaryDir dir;
    test::MakeDanglingPortLinks(dir.path());
    test::SimProcess sim;
    const QStringList simArgs =
        QStringList{QStringLiteral("--service"), service.toLower(),
                    QStringLiteral("--offset"),  QString::number(offsetSeconds, 'f', 3),
                    QStringLiteral("--ring"),    QString::number(ringSeconds, 'f', 3)}
        + lineArgs;
    if (!sim.start(simArgs, QDir(dir.path()).filePath(QStringLiteral("COM1")))) {
        figures.note = sim.errorText();
        return figures;
    }

    QtClock clock;
    const std::unique_ptr<EventPump> pump = MakeEventPump(pumpKind, clock);
    SystemSerialPort port;
    port.setSettingsDir(dir.path());
    BenchView view;
    RecordingSetter setter;
    test::ClockSetterRelay setterRelay;
    const test::ClockSetterRelay::Use recording(setterRelay, setter);

    Context ctx(Devices{port, *pump, clock, setterRelay, view});
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    ctx.timeSettings.zoneOffset = 0;
    ctx.timeSettings.daylightSaving = 0;
    ctx.timeSettings.service = service;
    ctx.settingsDir = dir.path();
    ctx.calibrateLineDelay = calibrate;
    InstallClockTick(ctx);

    const std::int64_t cpu0 = ProcessCpuNs();
    const std::int64_t wall0 = SteadyNs();
    RunSyncSession(ctx);
    const std::int64_t wall1 = SteadyNs();
    const std::int64_t cpu1 = ProcessCpuNs();
    // Both clocks read together, as the port reads them, to place the elapsed
    // marker stamp on the system clock.
    const Stamp now = ReadClocks();
    const std::int64_t realMinusElapsed = now.system.time_since_epoch().count() - now.elapsed.count();

    figures.received = ctx.session.state == StateReceived;
    figures.messages = view.messages;
    figures.wallS = double(wall1 - wall0) / 1e9;
    figures.cpuS = double(cpu1 - cpu0) / 1e9;
    if (!figures.received) {
        figures.note = QStringLiteral("no time received");
        StopClockTick(ctx);
        return figures;
    }

    const std::int64_t offsetNs = std::llround(offsetSeconds * 1e9);
    const std::int64_t markerUtcNs = ToUtcTime(ctx.session.received.markerUtc).time_since_epoch().count();
    // Error of the reported instant: the service's UTC at the moment the
    // program says the marker arrived (its system clock then), minus the
    // UTC the marker named.
    const std::int64_t reportedArrivalNs = ctx.session.received.systemAtMarker.time_since_epoch().count();
    figures.markerErrorMs = double(reportedArrivalNs + offsetNs - markerUtcNs) / 1e6;
    const std::int64_t exactArrivalNs = ctx.session.received.markerArrival->count() + realMinusElapsed;
    figures.markerErrorExactMs = double(exactArrivalNs + offsetNs - markerUtcNs) / 1e6;
    figures.calibrated = ctx.session.received.calibrated;
    figures.uncertaintyMs = ctx.session.received.uncertaintyMs;
    figures.samples = ctx.session.received.samples;

    // What the session had to sit through: its pauses (the settle time before
    // the initialisation string, before and after the dial command, and after
    // the hang-up string, and each "~" of that string), the ring beyond the
    // pause after the dial command, and the capture's wait from its start to
    // the second marker, which the service sends on its whole second.
    const std::int64_t captureStartNs = view.firstStatus(QStringLiteral("Synchronizing"));
    const double captureS = double(markerUtcNs - offsetNs - captureStartNs) / 1e9;
    const auto tildes = std::count(ctx.modemSettings.hangupString.begin(),
                                   ctx.modemSettings.hangupString.end(), QLatin1Char('~'));
    const double settleS = kSettleSeconds;
    const double tildeS = std::chrono::duration<double>(kHangupPause).count();
    figures.mandatoryS =
        settleS + settleS + std::max(settleS, ringSeconds) + captureS + double(tildes) * tildeS + settleS;
    figures.overheadMs = (figures.wallS - figures.mandatoryS) * 1e3;

    // Update at once, and again a fraction of a second into a later second.
    SetSystemClock(ctx);
    RunEventsFor(*pump, clock, std::chrono::milliseconds(1370));
    SetSystemClock(ctx);
    StopClockTick(ctx);
    for (const RecordingSetter::Call &call : setter.calls)
        figures.setterErrorMs.push_back(double(call.valueNs - (call.calledAtNs + offsetNs)) / 1e6);

    // Update through a mock timedated whose SetTime answers, and applies the
    // value, only after a 3 s authorisation dialog: the time it would set
    // then, minus the service's time at that moment.
    if (pumpKind == PumpKind::Sleeping) {
        test::PrivateBus bus;
        TimedatedClockSetter timedated(bus.start() && bus.startTimedatedMock() ? bus.connection()
                                                                               : QDBusConnection(QString()),
                                       *pump, clock);
        if (bus.makeSetTimeSlow(kAuthorisationDialogMs)) {
            InstallClockTick(ctx);
            const test::ClockSetterRelay::Use throughTimedated(setterRelay, timedated);
            ctx.session.state = StateReceived;
            SetSystemClock(ctx);
            StopClockTick(ctx);
            const QList<test::PrivateBus::Applied> applied = bus.appliedTimes();
            if (!applied.isEmpty())
                figures.authorisedErrorMs.push_back(
                    double(applied[0].setUsec - (applied[0].systemUsec + offsetNs / 1000)) / 1e3);
        }
    }
    return figures;
}

} // namespace tocksmith::bench
