// The real port over a pseudo-terminal whose far end the test holds.
#include "context.h"
#include "qteventpump.h"
#include "qtserialport.h"
#include "waits.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace tocksmith {
namespace {

using namespace std::chrono_literals;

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
    QString device() const { return m_device; }
    void write(const QByteArray &data)
    {
        ASSERT_EQ(::write(m_master, data.constData(), data.size()), data.size());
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

struct RealRig {
    RealRig()
    {
        ctx.port = &port;
        ctx.clock = &clock;
        ctx.pump = &pump;
        ctx.settingsDir = dir.path();
        port.setSettingsDir(dir.path());
    }
    bool link(int n, const QString &target)
    {
        return QFile::link(target, dir.filePath(QStringLiteral("COM%1").arg(n)));
    }
    // Runs the event loop for a while so the port sees what arrived.
    void settle(MonoTime t = 100ms)
    {
        const MonoTime until = clock.monotonic() + t;
        while (clock.monotonic() < until)
            pump.waitForEvents(until);
    }

    QTemporaryDir dir;
    QtClock clock;
    QtEventPump pump{clock};
    QtSerialPort port;
    Context ctx;
};

// The port opened on the far end's device, named directly.
class QtSerialPortOnDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(modem.valid());
        rig.port.setDeviceOverride(modem.device());
        ASSERT_TRUE(rig.port.setPortOpen(true));
    }

    FarEnd modem;
    RealRig rig;
};

TEST(QtSerialPort, OpensTheComLinkAndPassesBytesBothWays)
{
    FarEnd modem;
    ASSERT_TRUE(modem.valid());
    RealRig rig;
    ASSERT_TRUE(rig.link(3, modem.device()));
    EXPECT_FALSE(rig.port.setCommPort(0));
    EXPECT_FALSE(rig.port.setCommPort(10));
    ASSERT_TRUE(rig.port.setCommPort(2));
    EXPECT_FALSE(rig.port.setPortOpen(true)) << "nothing behind COM2 in a test";
    ASSERT_TRUE(rig.port.setCommPort(3));
    ASSERT_TRUE(rig.port.setPortOpen(true));
    EXPECT_TRUE(rig.port.portOpen());
    EXPECT_FALSE(rig.port.setCommPort(4)) << "the number is chosen before opening";
    EXPECT_FALSE(rig.port.setPortOpen(true)) << "already open";

    ASSERT_TRUE(rig.port.output("AT\r"));
    EXPECT_EQ(modem.read(), "AT\r");

    QTimer::singleShot(50, [&] { modem.write("AT\r\r\nOK\r\n"); });
    const WaitResult result = WaitForReply(rig.ctx, rig.port, "OK", 5);
    EXPECT_EQ(result.outcome, WaitOutcome::Matched);
    EXPECT_EQ(result.reply, "AT\r\r\nOK\r\n");
    EXPECT_EQ(rig.port.inBufferCount(), 0);

    modem.write("echo");
    rig.settle();
    EXPECT_NE(rig.port.inBufferCount().value_or(0), 0);
    EXPECT_TRUE(rig.port.clearInBuffer());
    EXPECT_EQ(rig.port.inBufferCount(), 0);
    EXPECT_EQ(rig.port.input(), QByteArray());

    EXPECT_TRUE(rig.port.setPortOpen(false));
    EXPECT_TRUE(rig.port.setPortOpen(false)) << "closing a closed port succeeds";
    EXPECT_FALSE(rig.port.output("AT\r"));
    EXPECT_FALSE(rig.port.input().has_value());
    EXPECT_FALSE(rig.port.inBufferCount().has_value());
}

TEST_F(QtSerialPortOnDevice, EchoesMarkersFromItsReadPathAndStampsTheirArrival)
{
    ASSERT_TRUE(rig.port.setMarkerEcho(&rig.clock));

    const MonoTime before = rig.clock.monotonic();
    modem.write("\r\n61389 26-12-15 17:04:00 00 0 +.1 045.0 UTC(NIST) *");
    rig.settle();
    // Echoed before anyone read the input: the read path did it.
    EXPECT_EQ(modem.read(), "*");
    const std::optional<MonoTime> stamp = rig.port.takeMarkerArrival();
    ASSERT_TRUE(stamp.has_value());
    EXPECT_GE(*stamp, before);
    EXPECT_LE(*stamp, rig.clock.monotonic());
    EXPECT_FALSE(rig.port.takeMarkerArrival().has_value());

    // The input is all there for the waits, in order, with InputLen too.
    modem.write("x#y");
    rig.settle();
    EXPECT_EQ(modem.read(), "#");
    ASSERT_TRUE(rig.port.setInputLen(5));
    EXPECT_EQ(rig.port.input(), QByteArray("\r\n613"));
    ASSERT_TRUE(rig.port.setInputLen(0));
    EXPECT_TRUE(rig.port.input().value_or(QByteArray()).endsWith("UTC(NIST) *x#y"));

    // Discarding the input discards the stamps; other output ends the echo.
    modem.write("*");
    rig.settle();
    EXPECT_TRUE(rig.port.clearInBuffer());
    EXPECT_FALSE(rig.port.takeMarkerArrival().has_value());
    modem.read();
    ASSERT_TRUE(rig.port.output("+++"));
    EXPECT_EQ(modem.read(), "+++");
    modem.write("*");
    rig.settle();
    EXPECT_EQ(modem.read(), QByteArray());
    EXPECT_EQ(rig.port.input(), QByteArray("*"));
}

TEST_F(QtSerialPortOnDevice, InputLenLimitsOneRead)
{
    modem.write("0123456789");
    rig.settle();
    ASSERT_TRUE(rig.port.setInputLen(4));
    EXPECT_EQ(rig.port.input(), QByteArray("0123"));
    ASSERT_TRUE(rig.port.setInputLen(0));
    EXPECT_EQ(rig.port.input(), QByteArray("456789"));
    EXPECT_FALSE(rig.port.setInputLen(-1));
}

TEST_F(QtSerialPortOnDevice, WriteJustBeforeCloseStillReachesTheDevice)
{
    for (const char c : QByteArray("+++ATH"))
        rig.port.output(QByteArray(1, c));
    rig.port.output("\rAT\r");
    rig.port.setPortOpen(false);
    EXPECT_EQ(modem.read(), "+++ATH\rAT\r");
}

TEST(QtSerialPort, DeviceOverrideIsPortOneAndNoOtherNumberOpens)
{
    FarEnd modem;
    ASSERT_TRUE(modem.valid());
    RealRig rig;
    ASSERT_TRUE(rig.link(2, modem.device())); // ignored while overridden
    rig.port.setDeviceOverride(modem.device());
    for (int n = 2; n <= 9; ++n) {
        ASSERT_TRUE(rig.port.setCommPort(n));
        EXPECT_FALSE(rig.port.setPortOpen(true)) << n;
        EXPECT_TRUE(rig.port.deviceFor(n).isEmpty());
    }
    ASSERT_TRUE(rig.port.setCommPort(1));
    EXPECT_TRUE(rig.port.setPortOpen(true));
}

TEST(QtSerialPort, SecondOpenOfTheSameDeviceFails)
{
    FarEnd modem;
    ASSERT_TRUE(modem.valid());
    RealRig first;
    ASSERT_TRUE(first.link(1, modem.device()));
    ASSERT_TRUE(first.port.setPortOpen(true));
    // The same device by its own name, and by a second link elsewhere.
    RealRig direct;
    direct.port.setDeviceOverride(modem.device());
    EXPECT_FALSE(direct.port.setPortOpen(true));
    RealRig linked;
    ASSERT_TRUE(linked.link(1, modem.device()));
    EXPECT_FALSE(linked.port.setPortOpen(true));

    first.port.setPortOpen(false);
    EXPECT_TRUE(linked.port.setPortOpen(true));
}

TEST(QtSerialPort, RefusedSettingsLeaveThePreviousInForce)
{
    FarEnd modem;
    ASSERT_TRUE(modem.valid());
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        RealRig rig;
        rig.port.setDeviceOverride(modem.device());
        if (open) {
            ASSERT_TRUE(rig.port.setPortOpen(true));
        }
        ASSERT_TRUE(rig.port.setSettings(QStringLiteral("2400,n,8,1")));
        for (const char *bad : {"9600,q,8,1", "28800/ARQ,N,8,1", "", "9600,n,8"})
            EXPECT_FALSE(rig.port.setSettings(QString::fromLatin1(bad))) << bad;
        EXPECT_EQ(rig.port.settings(), QStringLiteral("2400,n,8,1"));
        // The connect form, with its leading blank and an uncommon speed.
        EXPECT_TRUE(rig.port.setSettings(QStringLiteral(" 28800,N,8,1")));
        EXPECT_EQ(rig.port.settings(), QStringLiteral(" 28800,N,8,1"));
        EXPECT_TRUE(rig.port.setHandshaking(1));
        EXPECT_EQ(rig.port.handshaking(), 1);
        EXPECT_FALSE(rig.port.setHandshaking(7));
        EXPECT_EQ(rig.port.handshaking(), 1);
    }
}

TEST(QtSerialPort, VanishingDeviceClosesThePortAndEndsAWait)
{
    FarEnd modem;
    ASSERT_TRUE(modem.valid());
    // The port knows the device by a name of its own that goes with it, as a
    // USB modem's node does: a pseudo-terminal's number is soon handed to the
    // next one opened, by any test running beside this one.
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("ttyUSB0"));
    ASSERT_TRUE(QFile::link(modem.device(), node));
    RealRig rig;
    rig.port.setDeviceOverride(node);
    ASSERT_TRUE(rig.port.setPortOpen(true));
    QSignalSpy closed(&rig.port, &SerialPort::closedByError);

    QTimer::singleShot(100, [&] {
        modem.hangUp();
        QFile::remove(node);
    });
    const WaitResult result = WaitForReply(rig.ctx, rig.port, "OK", 30);
    EXPECT_EQ(result.outcome, WaitOutcome::PortFailed)
        << "the wait ends when the device goes, not by time-out";
    EXPECT_TRUE(result.reply.isEmpty());
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(rig.port.output("AT\r"));
    rig.settle(); // the device keeps reporting its error; the port must not
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_TRUE(rig.port.setPortOpen(false));
    EXPECT_FALSE(rig.port.setPortOpen(true)) << "the device is gone";
}

TEST(QtEventPump, WaitReturnsAtItsDeadlineOrOnAnEvent)
{
    QtClock clock;
    QtEventPump pump(clock);
    // A deadline already passed: no sleep.
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    pump.waitForEvents(clock.monotonic() - 1s);
    EXPECT_TRUE(ran);

    // An event ends the sleep: a pump that slept to this deadline would run
    // past the test's time limit.
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    const MonoTime far = clock.monotonic() + 600s;
    while (!fired)
        pump.waitForEvents(far);
    EXPECT_TRUE(fired);
}

} // namespace
} // namespace tocksmith
