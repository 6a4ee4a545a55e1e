#include "clocksetter_privatebus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

namespace tocksmith::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
// Debian's interpreter has the mock module; another python3 on PATH may not.
const QString kPython = QStringLiteral("/usr/bin/python3");

int g_busCount = 0;

void Stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

PrivateBus::PrivateBus()
    : m_connectionName(QStringLiteral("tocksmith-private-bus-%1").arg(++g_busCount))
{
}

PrivateBus::~PrivateBus()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    Stop(m_mock);
    Stop(m_daemon);
}

bool PrivateBus::start()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000)) {
            m_error = QStringLiteral("dbus-daemon printed no address");
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    if (!connection().isConnected()) {
        m_error = QStringLiteral("cannot connect to the private bus at ") + m_address;
        return false;
    }
    return true;
}

QDBusConnection PrivateBus::connection() const
{
    return QDBusConnection::connectToBus(m_address, m_connectionName);
}

QProcessEnvironment PrivateBus::systemBusEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return env;
}

bool PrivateBus::startTimedatedMock(bool automaticSync)
{
    m_mock.setProcessEnvironment(systemBusEnvironment());
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.start(kPython,
                 {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                  QStringLiteral("timedated"), QStringLiteral("--parameters"),
                  automaticSync ? QStringLiteral("{\"NTP\": true}") : QStringLiteral("{\"NTP\": false}")});
    if (!m_mock.waitForStarted(10000)) {
        m_error = QStringLiteral("the timedated mock did not start: ") + m_mock.errorString();
        return false;
    }
    QDBusConnection bus = connection();
    const bool up = QTest::qWaitFor(
        [&] {
            return bus.interface()->isServiceRegistered(kService).value()
                || m_mock.state() == QProcess::NotRunning;
        },
        30000);
    if (!up || m_mock.state() == QProcess::NotRunning) {
        m_error = QStringLiteral("the timedated mock did not come up on the private bus");
        return false;
    }
    return true;
}

QDBusMessage PrivateBus::callMock(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kMockInterface, method);
    call.setArguments(arguments);
    return connection().call(call, QDBus::Block, 10000);
}

bool PrivateBus::addMethod(const QString &method, const QString &inSignature, const QString &outSignature,
                           const QString &code) const
{
    const QDBusMessage reply =
        callMock(QStringLiteral("AddMethod"), {kService, method, inSignature, outSignature, code});
    return reply.type() == QDBusMessage::ReplyMessage;
}

namespace {

QString RaiseCode(const QString &errorName, const QString &message)
{
    return QStringLiteral("raise dbus.exceptions.DBusException('%1', name='%2')").arg(message, errorName);
}

} // namespace

bool PrivateBus::makeSetTimeFail(const QString &errorName, const QString &message)
{
    return addMethod(QStringLiteral("SetTime"), QStringLiteral("xbb"), QString(),
                     RaiseCode(errorName, message));
}

bool PrivateBus::makeSetNtpFail(const QString &errorName, const QString &message)
{
    return addMethod(QStringLiteral("SetNTP"), QStringLiteral("bb"), QString(),
                     RaiseCode(errorName, message));
}

bool PrivateBus::makeSetTimeSlow(int delayMs)
{
    // Times in microseconds since the epoch.
    const QString setTime = QStringLiteral("import time\n"
                                           "time.sleep(%1)\n"
                                           "now = time.time_ns() // 1000\n"
                                           "applied = getattr(self, 'tocksmith_applied', [])\n"
                                           "applied += [now, now + args[0] if args[1] else args[0]]\n"
                                           "self.tocksmith_applied = applied\n")
                                .arg(delayMs / 1000.0);
    return addMethod(QStringLiteral("SetTime"), QStringLiteral("xbb"), QString(), setTime)
        && addAppliedTimes();
}

bool PrivateBus::addAppliedTimes() const
{
    const QString appliedTimes =
        QStringLiteral("ret = dbus.Array(getattr(self, 'tocksmith_applied', []), signature='x')");
    return addMethod(QStringLiteral("TocksmithApplied"), QString(), QStringLiteral("ax"), appliedTimes);
}

bool PrivateBus::makeStopJobPending(int jobMs, bool ntpOnUntilDone)
{
    // The job's end is a timer of the mock's own main loop; a lambda, as the
    // method's code runs with locals a nested function could not see.
    const QString endJob = jobMs < 0
        ? QString()
        : QStringLiteral("GLib.timeout_add(%1, lambda s=self, on=bool(args[0]): [\n"
                         "    setattr(s, 'tocksmith_job', False),\n"
                         "    s.UpdateProperties('org.freedesktop.timedate1',\n"
                         "        {'NTP': dbus.Boolean(on), 'NTPSynchronized': dbus.Boolean(on)}),\n"
                         "    False][-1])\n")
              .arg(jobMs);
    const QString setNtp = QStringLiteral("from gi.repository import GLib\n"
                                          "self.tocksmith_job = True\n"
                                          "%1%2")
                               .arg(ntpOnUntilDone ? QString()
                                                   : QStringLiteral("self.Set('org.freedesktop.timedate1', "
                                                                    "'NTP', dbus.Boolean(args[0]))\n"),
                                    endJob);
    const QString setTime = QStringLiteral(
        "import time\n"
        "if getattr(self, 'tocksmith_job', False):\n"
        "    raise dbus.exceptions.DBusException('Previous request is not finished, refusing.',\n"
        "        name='org.freedesktop.timedate1.AutomaticTimeSyncEnabled')\n"
        "if self.Get('org.freedesktop.timedate1', 'NTP'):\n"
        "    raise dbus.exceptions.DBusException('Automatic time synchronization is enabled',\n"
        "        name='org.freedesktop.timedate1.AutomaticTimeSyncEnabled')\n"
        "now = time.time_ns() // 1000\n"
        "applied = getattr(self, 'tocksmith_applied', [])\n"
        "applied += [now, now + args[0] if args[1] else args[0]]\n"
        "self.tocksmith_applied = applied\n");
    return addMethod(QStringLiteral("SetNTP"), QStringLiteral("bb"), QString(), setNtp)
        && addMethod(QStringLiteral("SetTime"), QStringLiteral("xbb"), QString(), setTime)
        && addAppliedTimes();
}

QList<PrivateBus::Applied> PrivateBus::appliedTimes() const
{
    QList<Applied> applied;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("TocksmithApplied"));
    const QDBusMessage reply = connection().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return applied;
    const QList<qlonglong> usecs = qdbus_cast<QList<qlonglong>>(reply.arguments().at(0));
    for (qsizetype i = 0; i + 1 < usecs.size(); i += 2)
        applied << Applied{usecs[i], usecs[i + 1]};
    return applied;
}

bool PrivateBus::automaticSync() const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"));
    call << kService << QStringLiteral("NTP");
    const QDBusMessage reply = connection().call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
}

QList<QVariantList> PrivateBus::methodCalls(const QString &method) const
{
    QList<QVariantList> calls;
    const QDBusMessage reply = callMock(QStringLiteral("GetMethodCalls"), {method});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    // a(tav): per call its time stamp and its arguments as variants.
    const QDBusArgument log = reply.arguments().at(0).value<QDBusArgument>();
    log.beginArray();
    while (!log.atEnd()) {
        quint64 stamp = 0;
        QVariantList arguments;
        log.beginStructure();
        log >> stamp;
        log.beginArray();
        while (!log.atEnd()) {
            QDBusVariant value;
            log >> value;
            arguments << value.variant();
        }
        log.endArray();
        log.endStructure();
        calls << arguments;
    }
    log.endArray();
    return calls;
}

} // namespace tocksmith::test
