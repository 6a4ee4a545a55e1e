// A private D-Bus daemon for the length of a test, optionally with a mock
// timedated (python3-dbusmock's template) on it. Programs started with
// systemBusEnvironment() take this bus for their system bus, so nothing can
// reach the machine's own timedated.
#pragma once

#include <QDBusConnection>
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
    // Starts the mock and waits until it owns org.freedesktop.timedate1.
    bool startTimedatedMock();
    QString errorText() const { return m_error; }

    QString address() const { return m_address; }
    QDBusConnection connection() const;
    QProcessEnvironment systemBusEnvironment() const;

    // Replaces the mock's SetTime by one that fails with this D-Bus error.
    bool makeSetTimeFail(const QString &errorName, const QString &message);
    // Arguments of every SetTime call the mock received, oldest first.
    QList<QVariantList> setTimeCalls() const;

private:
    QDBusMessage callMock(const QString &method, const QVariantList &arguments) const;

    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
    QString m_connectionName;
    QString m_error;
};

} // namespace tocksmith::test
