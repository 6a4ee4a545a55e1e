// A private D-Bus daemon for the length of a test, optionally with a mock
// timedated (python3-dbusmock's template) on it. Programs started with
// systemBusEnvironment() take this bus for their system bus, so nothing can
// reach the machine's own timedated.
#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QVariantList>

namespace tocksmith::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool start();
    // Starts the mock and waits until it owns org.freedesktop.timedate1. Its
    // NTP property (automatic time synchronisation) starts as given.
    bool startTimedatedMock(bool automaticSync = false);
    QString errorText() const { return m_error; }

    QString address() const { return m_address; }
    QDBusConnection connection() const;
    QProcessEnvironment systemBusEnvironment() const;

    // Replaces the mock's SetTime by one that fails with this D-Bus error.
    bool makeSetTimeFail(const QString &errorName, const QString &message);
    // The same for SetNTP.
    bool makeSetNtpFail(const QString &errorName, const QString &message);
    // Replaces the mock's SetTime by one that answers only after delayMs, as
    // timedated does once the user has answered the authorisation dialog,
    // and then works out the time it would apply at that moment: its own
    // clock plus a relative value, or an absolute value as it came.
    bool makeSetTimeSlow(int delayMs);
    // Makes the mock hand over as timedated does when automatic time
    // synchronisation is turned off: SetNTP answers at once, but the NTP
    // unit's stop job runs on for jobMs (forever when negative). Until it
    // ends, SetTime is refused with "Previous request is not finished,
    // refusing." and NTP reads true (or false at once, as a timedated that
    // reports the unit's state early would); when it ends, NTP turns false
    // with PropertiesChanged. SetTime also refuses while NTP is on, and
    // otherwise records what it applies (appliedTimes()).
    bool makeStopJobPending(int jobMs, bool ntpOnUntilDone = true);
    struct Applied {           // microseconds since the epoch
        qint64 systemUsec = 0; // the mock's clock when it applied the value
        qint64 setUsec = 0;    // the time it would have set
    };
    // What the slow or the handing-over SetTime applied, oldest first.
    QList<Applied> appliedTimes() const;
    // The mock's NTP property.
    bool automaticSync() const;

    // Arguments of every call of the method the mock received, oldest first.
    QList<QVariantList> methodCalls(const QString &method) const;
    QList<QVariantList> setTimeCalls() const { return methodCalls(QStringLiteral("SetTime")); }

private:
    bool addAppliedTimes() const;
    QDBusMessage callMock(const QString &method, const QVariantList &arguments) const;
    bool addMethod(const QString &method, const QString &inSignature, const QString &outSignature,
                   const QString &code) const;

    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
    QString m_connectionName;
    QString m_error;
};

} // namespace tocksmith::test
