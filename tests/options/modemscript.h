// A modem on one port of a FakeSerialPort that answers "AT" and the strings
// it accepts with "OK", only at the speeds it is set to, and notes each
// string it was sent together with the port's settings at the time.
#pragma once

#include "fakeserialport.h"

#include <QStringList>
#include <functional>
#include <set>

namespace tocksmith::test {

struct ModemScript {
    explicit ModemScript(FakeSerialPort &port)
        : m_port(port)
    {
        port.onOutput = [this](int n, const QByteArray &data) { answer(n, data); };
    }

    int portNumber = 2;
    std::set<QString> speeds{QStringLiteral("9600,n,8,1"), QStringLiteral("2400,n,8,1"),
                             QStringLiteral("1200,n,8,1")};
    std::function<bool(const QString &)> accepts = [](const QString &) { return true; };
    // Runs after the reply to each string is queued (e.g. to pull the plug).
    std::function<void(const QString &)> afterString;

    // "settings|string" for every string other than the "AT" probe.
    QStringList strings;

private:
    void answer(int n, const QByteArray &data)
    {
        if (n != portNumber || !speeds.count(m_port.settings()))
            return;
        const QString command = QString::fromLatin1(data).trimmed();
        const bool ok = command == QLatin1String("AT") || accepts(command);
        // Echo, then the result, a little later as a real modem would.
        m_port.receiveAfter(std::chrono::milliseconds(30),
                            data + (ok ? QByteArrayLiteral("\r\nOK\r\n") : QByteArrayLiteral("\r\nERROR\r\n")));
        if (command != QLatin1String("AT")) {
            strings << m_port.settings() + QLatin1Char('|') + command;
            if (afterString)
                afterString(command);
        }
    }

    FakeSerialPort &m_port;
};

} // namespace tocksmith::test
