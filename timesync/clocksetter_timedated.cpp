#include "clocksetter_timedated.h"

#include "dbusthread.h"

#include <QDBusMessage>

namespace tocksmith {

namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kInterface = QStringLiteral("org.freedesktop.timedate1");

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

} // namespace

TimedatedClockSetter::TimedatedClockSetter(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus))
    , m_timeoutMs(timeoutMs)
{
}

TimedatedClockSetter::~TimedatedClockSetter()
{
    if (m_ownConnection.isEmpty())
        return;
    m_bus = QDBusConnection(QString()); // drop this reference first
    CloseSystemBus(m_ownConnection);
}

std::unique_ptr<TimedatedClockSetter> TimedatedClockSetter::OnSystemBus()
{
    const QString name = QStringLiteral("tocksmith-timedated");
    auto setter = std::make_unique<TimedatedClockSetter>(ConnectSystemBus(name));
    setter->m_ownConnection = name;
    return setter;
}

TimedatedClockSetter::Outcome TimedatedClockSetter::trySet(const QDateTime &utc)
{
    if (!utc.isValid())
        return {{false, QStringLiteral("The time to set is not a valid date and time.")}, false};
    if (!m_bus.isConnected())
        return {{false, QStringLiteral("The system bus is not available.")}, true};

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetTime"));
    const qint64 usecUtc = utc.toMSecsSinceEpoch() * 1000;
    const bool relative = false;
    const bool interactive = true;
    call << QVariant::fromValue(usecUtc) << relative << interactive;
    call.setInteractiveAuthorizationAllowed(true);

    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {{true, {}}, false};

    const QString name = reply.errorName();
    if (ServiceMissing(name))
        return {{false, QStringLiteral("The system time service is not available.")}, true};
    return {{false, ReasonFor(name, reply.errorMessage())}, false};
}

} // namespace tocksmith
