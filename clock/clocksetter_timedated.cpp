#include "clocksetter_timedated.h"

#include "clock.h"
#include "dbusthread.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <algorithm>
#include <chrono>
#include <utility>

namespace tocksmith {

namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kInterface = QStringLiteral("org.freedesktop.timedate1");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Reading a property asks no one; the answer comes at once or not at all.
constexpr int kPropertyTimeoutMs = 10000;
// libdbus's "no timeout": a SetTime is awaited until timedated answers.
constexpr int kNoReplyTimeout = 0x7fffffff;
// D-Bus ends an unanswered call itself at its timeout; the wait lasts this
// much longer only so that a lost reply cannot hold the program forever.
constexpr std::chrono::milliseconds kReplyMargin{2000};
// While a stop job runs, timedated is asked again this often, in case its
// PropertiesChanged never comes (or came between the look and the wait).
constexpr MonoTime kHandoverRecheck = std::chrono::seconds(1);

const QString kTimeSyncEnabledError = QStringLiteral("org.freedesktop.timedate1.AutomaticTimeSyncEnabled");
const QString kPreviousRequestText = QStringLiteral("Previous request is not finished");

bool ServiceMissing(const QString &errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.NoServer")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected")
        || errorName.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

QString ReasonFor(const QString &errorName, const QString &errorMessage)
{
    if (errorName == QLatin1String("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"))
        return QStringLiteral("Automatic time synchronization is on; turn it off in the system's "
                              "date and time settings first.");
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return QStringLiteral("Authorization to change the system time was refused.");
    if (!errorMessage.isEmpty())
        return QStringLiteral("The system time service refused the change: %1").arg(errorMessage);
    return QStringLiteral("The system time service refused the change (%1).").arg(errorName);
}

qint64 SystemUtcUsec()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

TimedatedClockSetter::Outcome OutcomeFor(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {{ClockSetOutcome::Set}, false};
    const QString name = reply.errorName();
    if (ServiceMissing(name))
        return {{ClockSetOutcome::Refused, QStringLiteral("The system time service is not available.")},
                true};
    return {{ClockSetOutcome::Refused, ReasonFor(name, reply.errorMessage())}, false};
}

// timedated refused because the NTP unit's start or stop job has not ended.
bool StopJobUnfinished(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kTimeSyncEnabledError
        && reply.errorMessage().startsWith(kPreviousRequestText);
}

QString WaitText(int ms)
{
    constexpr int kMsPerMinute = 60000;
    if (ms >= kMsPerMinute && ms % kMsPerMinute == 0)
        return QStringLiteral("%1 min").arg(ms / kMsPerMinute);
    return QStringLiteral("%1 s").arg(ms / 1000.0);
}

QString HandoverText(MonoTime limit)
{
    return QStringLiteral("The system has not finished turning automatic time synchronisation on or off "
                          "after %1. Try again in a moment.")
        .arg(WaitText(int(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count())));
}

ClockSetResult Pending(const QString &reason)
{
    return {ClockSetOutcome::Pending, reason};
}

QDBusMessage TimedatedCall(const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setInteractiveAuthorizationAllowed(true);
    return call;
}

} // namespace

// Notes each PropertiesChanged of timedated's object, so that a wait for the
// end of a stop job wakes when timedated says it has ended.
class PropertyWatch final : public QObject {
    Q_OBJECT
public:
    explicit PropertyWatch(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
        m_bus.connect(kService, kPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                      SLOT(changed()));
    }
    ~PropertyWatch() override
    {
        m_bus.disconnect(kService, kPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         SLOT(changed()));
    }
    // Whether a change came since the last call.
    bool takeChange() { return std::exchange(m_changed, false); }

private slots:
    void changed() { m_changed = true; }

private:
    QDBusConnection m_bus;
    bool m_changed = false;
};

TimedatedClockSetter::TimedatedClockSetter(QDBusConnection bus, EventPump &pump, const Clock &clock,
                                           int timeoutMs)
    : m_bus(std::move(bus)),
      m_timeoutMs(timeoutMs),
      m_pump(pump),
      m_clock(clock)
{
}

TimedatedClockSetter::~TimedatedClockSetter()
{
    m_pendingSet.reset();
    if (m_ownConnection.isEmpty())
        return;
    m_bus = QDBusConnection(QString()); // drop this reference first
    CloseSystemBus(m_ownConnection);
}

std::unique_ptr<TimedatedClockSetter> TimedatedClockSetter::OnSystemBus(EventPump &pump, const Clock &clock)
{
    const QString name = QStringLiteral("tocksmith-timedated");
    auto setter = std::make_unique<TimedatedClockSetter>(ConnectSystemBus(name), pump, clock);
    setter->m_ownConnection = name;
    return setter;
}

QDBusMessage TimedatedClockSetter::callAndAwait(const QDBusMessage &call, int timeoutMs)
{
    QDBusPendingCall pending = m_bus.asyncCall(call, timeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    bool answered = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
    const MonoTime deadline = m_clock.monotonic() + std::chrono::milliseconds(timeoutMs) + kReplyMargin;
    while (!answered && m_clock.monotonic() < deadline)
        m_pump.waitForEvents(deadline);
    if (!pending.isFinished())
        return call.createErrorReply(QDBusError::NoReply,
                                     QStringLiteral("No answer from the system time service."));
    return pending.reply();
}

TimedatedClockSetter::Outcome TimedatedClockSetter::trySet(const QDateTime &utc)
{
    if (!utc.isValid())
        return {{ClockSetOutcome::Refused, QStringLiteral("The time to set is not a valid date and time.")},
                false};
    if (!m_bus.isConnected())
        return {{ClockSetOutcome::Refused, QStringLiteral("The system bus is not available.")}, true};
    if (m_pendingSet)
        return {Pending(QStringLiteral("The system time service has not yet answered the change asked for "
                                       "before; no other change is made until it answers.")),
                false};

    // Watched from the first refusal on; a change that comes before the
    // watch is caught by the next look.
    std::optional<PropertyWatch> watch;
    const MonoTime start = m_clock.monotonic();
    const MonoTime deadline = start + m_handoverLimit;
    for (;;) {
        const auto waited = std::chrono::round<std::chrono::milliseconds>(m_clock.monotonic() - start);
        const std::optional<QDBusMessage> reply = askToSet(utc.addMSecs(waited.count()));
        if (!reply)
            return {Pending(
                        QStringLiteral("The system time service has not answered in %1; its authorisation "
                                       "dialog may still be open, and the clock is set if the change is "
                                       "authorised there. No other change is made until the service "
                                       "answers.")
                            .arg(WaitText(m_timeoutMs))),
                    false};
        if (!StopJobUnfinished(*reply))
            return OutcomeFor(*reply);
        if (!watch)
            watch.emplace(m_bus);
        if (!awaitJobEnd(*watch, deadline))
            return {{ClockSetOutcome::Refused, HandoverText(m_handoverLimit)}, false};
    }
}

std::optional<QDBusMessage> TimedatedClockSetter::askToSet(const QDateTime &utc)
{
    QDBusMessage call = TimedatedCall(QStringLiteral("SetTime"));
    const bool relative = true;
    const bool interactive = true;
    // Read last, so that nothing comes between the reading and the call.
    const qint64 stepUsec = utc.toMSecsSinceEpoch() * 1000 - SystemUtcUsec();
    call << QVariant::fromValue(stepUsec) << relative << interactive;

    return awaitSet(call);
}

bool TimedatedClockSetter::awaitJobEnd(PropertyWatch &watch, MonoTime deadline)
{
    const MonoTime now = m_clock.monotonic();
    if (now >= deadline)
        return false;
    const MonoTime wake = std::min(deadline, now + kHandoverRecheck);
    while (!watch.takeChange() && m_clock.monotonic() < wake)
        m_pump.waitForEvents(wake);
    return true;
}

std::optional<QDBusMessage> TimedatedClockSetter::awaitSet(const QDBusMessage &call)
{
    QDBusPendingCall pending = m_bus.asyncCall(call, kNoReplyTimeout);
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(pending);
    bool answered = false;
    const QMetaObject::Connection noteAnswer =
        QObject::connect(watcher.get(), &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
    const MonoTime deadline = m_clock.monotonic() + std::chrono::milliseconds(m_timeoutMs);
    while (!answered && !pending.isFinished() && m_clock.monotonic() < deadline)
        m_pump.waitForEvents(deadline);
    QObject::disconnect(noteAnswer);
    if (pending.isFinished())
        return pending.reply();

    QObject::connect(watcher.get(), &QDBusPendingCallWatcher::finished, [this] { pendingSetAnswered(); });
    m_pendingSet = std::move(watcher);
    return std::nullopt;
}

void TimedatedClockSetter::pendingSetAnswered()
{
    std::unique_ptr<QDBusPendingCallWatcher> watcher = std::move(m_pendingSet);
    if (!watcher)
        return;
    const Outcome outcome = OutcomeFor(watcher->reply());
    // Called from the watcher's own signal.
    watcher.release()->deleteLater();
    if (LateAnswer answer = std::exchange(m_lateAnswer, nullptr))
        answer(outcome.result);
}

bool TimedatedClockSetter::automaticSyncOn()
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kPropertiesInterface, QStringLiteral("Get"));
    call << kInterface << QStringLiteral("NTP");
    const QDBusMessage reply = callAndAwait(call, kPropertyTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
}

ClockSetResult TimedatedClockSetter::turnOffAutomaticSync()
{
    if (!m_bus.isConnected())
        return {ClockSetOutcome::Refused, QStringLiteral("The system bus is not available.")};
    PropertyWatch watch(m_bus);
    QDBusMessage call = TimedatedCall(QStringLiteral("SetNTP"));
    const bool useNtp = false;
    const bool interactive = true;
    call << useNtp << interactive;
    const QDBusMessage reply = callAndAwait(call, m_timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        // The stop job is queued, not done: timedated refuses SetTime until
        // it ends, and says NTP is on until then.
        const MonoTime deadline = m_clock.monotonic() + m_handoverLimit;
        while (automaticSyncOn()) {
            if (!awaitJobEnd(watch, deadline))
                return {ClockSetOutcome::Refused, HandoverText(m_handoverLimit)};
        }
        return {ClockSetOutcome::Set};
    }
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
        || name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return {ClockSetOutcome::Refused,
                QStringLiteral("Authorization to turn off automatic time synchronisation was refused.")};
    return {ClockSetOutcome::Refused,
            QStringLiteral("Automatic time synchronisation could not be turned off: %1")
                .arg(reply.errorMessage().isEmpty() ? name : reply.errorMessage())};
}

} // namespace tocksmith

#include "clocksetter_timedated.moc"
