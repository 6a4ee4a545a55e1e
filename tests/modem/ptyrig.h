// A port adapter opened on a pseudo-terminal whose far end, the modem's side,
// the test holds: the rig, and the fixture of the tests that every adapter
// must pass.
#pragma once

#include "clocksetter.h"
#include "context.h"
#include "posixserialport.h"
#include "ptyline.h"
#include "qteventpump.h"
#include "qtserialport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace tocksmith::test {

// The far end of a pseudo-terminal: what the modem would be.
class FarEnd {
public:
    FarEnd()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) == 0) {
            m_device = QString::fromLocal8Bit(name);
            ::close(slave);
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~FarEnd() { hangUp(); }
    FarEnd(const FarEnd &) = delete;
    FarEnd &operator=(const FarEnd &) = delete;

    bool valid() const { return m_master >= 0; }
    int master() const { return m_master; }
    QString device() const { return m_device; }
    bool write(const QByteArray &data)
    {
        return ::write(m_master, data.constData(), data.size()) == data.size();
    }
    // What the port has sent so far.
    QByteArray read()
    {
        QByteArray out;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }
    // Sleeps until the port sends something (or the limit passes), without
    // running the test's event loop; what came.
    QByteArray awaitBytes(int limitMs)
    {
        pollfd fd{m_master, POLLIN, 0};
        if (::poll(&fd, 1, limitMs) != 1)
            return {};
        return read();
    }
    void hangUp()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    QString m_device;
};

template <class Port>
struct RealRig {
    RealRig()
    {
        ctx.settingsDir = dir.path();
        port.setSettingsDir(dir.path());
    }
    bool link(int n, const QString &target)
    {
        return QFile::link(target, dir.filePath(QStringLiteral("COM%1").arg(n)));
    }
    // Runs the event loop for a while so the port sees what arrived.
    void settle(MonoTime t = std::chrono::milliseconds(100))
    {
        const MonoTime until = clock.monotonic() + t;
        while (clock.monotonic() < until)
            pump.waitForEvents(until);
    }

    QTemporaryDir dir;
    QtClock clock;
    QtEventPump pump{clock};
    Port port;
    NoClockSetter noClockSetter;
    NullSessionView noView;
    Context ctx{Devices{port, pump, clock, noClockSetter, noView}};
};

// A port adapter of each kind and the far end of its pseudo-terminal.
template <class Port>
class PortOnPty : public ::testing::Test {
protected:
    using Rig = RealRig<Port>;

    // The port opened on the far end's device, named directly.
    void openOnDevice()
    {
        ASSERT_TRUE(modem.valid());
        rig.port.setDeviceOverride(modem.device());
        ASSERT_TRUE(rig.port.setPortOpen(true));
    }
    // The device's line as the port set it up.
    PtyLine line()
    {
        PtyLine line;
        EXPECT_TRUE(ReadPtyLine(modem.master(), line));
        return line;
    }

    FarEnd modem;
    Rig rig;
};

using Adapters = ::testing::Types<PosixSerialPort, QtSerialPort>;
// Both adapters: the one read by a thread of its own, and QSerialPort's,
// kept for other platforms.
using PortAdapters = ::testing::Types<PosixSerialPort, QtSerialPort>;

} // namespace tocksmith::test
