// What the port read by a thread of its own adds to the adapters' common
// behaviour (serialport_test.cpp): the echo and the arrival stamp happen at
// the read while the main thread does something else entirely, and the
// thread lives exactly as long as the open port.
#include "posixserialport.h"
#include "ptyline.h"
#include "ptyrig.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <termios.h>
#include <thread>

namespace tocksmith {
namespace {

using namespace std::chrono_literals;
using test::FarEnd;
using Rig = test::RealRig<PosixSerialPort>;

// Long enough for any loaded machine to have run the reader thread.
constexpr int kEchoLimitMs = 10000;

class StarRule final : public OnTimeRule {
public:
    Verdict judge(QByteArrayView seen) const override
    {
        return seen.back() == '*' ? Verdict{true, '*'} : Verdict{};
    }
    int contextBytes() const override { return 0; }
};

int ThreadsOfThisProcess()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST(PosixSerialPort, EchoesAndStampsWhileTheMainThreadIsBusy)
{
    const StarRule rule;
    FarEnd modem;
    ASSERT_TRUE(modem.valid());
    Rig rig;
    rig.port.setDeviceOverride(modem.device());
    ASSERT_TRUE(rig.port.setPortOpen(true));
    ASSERT_TRUE(rig.port.setOnTimeRule(&rule, true));

    // The main thread never returns to its event loop until the echo is
    // back: only a read path of its own can have sent it.
    const MonoTime written = rig.clock.monotonic();
    ASSERT_TRUE(modem.write("text *"));
    EXPECT_EQ(modem.awaitBytes(kEchoLimitMs), "*");
    const MonoTime echoed = rig.clock.monotonic();

    rig.settle();
    const std::optional<OnTimeText> text = rig.port.takeOnTimeText();
    ASSERT_TRUE(text);
    EXPECT_GE(text->arrival.elapsed, written);
    EXPECT_LE(text->arrival.elapsed, echoed) << "stamped at the read, not when the event loop came round";
}

TEST(PosixSerialPort, ItsReaderLivesAsLongAsTheOpenPort)
{
    FarEnd modem;
    ASSERT_TRUE(modem.valid());
    const int idle = ThreadsOfThisProcess();
    {
        Rig rig;
        rig.port.setDeviceOverride(modem.device());
        ASSERT_TRUE(rig.port.setPortOpen(true));
        EXPECT_EQ(ThreadsOfThisProcess(), idle + 1);
        ASSERT_TRUE(rig.port.setPortOpen(false));
        EXPECT_EQ(ThreadsOfThisProcess(), idle) << "closing ends the reader";
        ASSERT_TRUE(rig.port.setPortOpen(true));
        EXPECT_EQ(ThreadsOfThisProcess(), idle + 1);
    }
    EXPECT_EQ(ThreadsOfThisProcess(), idle) << "destruction ends the reader";

    // A device that vanishes ends it too, once the port has closed.
    Rig rig;
    rig.port.setDeviceOverride(modem.device());
    ASSERT_TRUE(rig.port.setPortOpen(true));
    QSignalSpy closed(&rig.port, &SerialPort::closedByError);
    modem.hangUp();
    ASSERT_TRUE(closed.wait(kEchoLimitMs));
    EXPECT_EQ(ThreadsOfThisProcess(), idle);
}

// A write that finds the device gone closes the port as vanished there and
// then, before the reader's own notice has come round the event loop; that
// notice, when it comes, changes nothing.
TEST(PosixSerialPort, AWriteThatFindsTheDeviceGoneClosesThePortAtOnce)
{
    FarEnd modem;
    ASSERT_TRUE(modem.valid());
    Rig rig;
    rig.port.setDeviceOverride(modem.device());
    ASSERT_TRUE(rig.port.setPortOpen(true));
    QSignalSpy closed(&rig.port, &SerialPort::closedByError);
    ASSERT_TRUE(rig.port.output("AT\r"));
    EXPECT_FALSE(rig.port.vanished());

    modem.hangUp();
    EXPECT_FALSE(rig.port.output("AT\r"));
    EXPECT_TRUE(rig.port.vanished());
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_EQ(closed.count(), 1);
    rig.settle();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(rig.port.vanished());
}

TEST(PosixSerialPort, SetsParityStopBitsAndHandshakingAsTheSerialControlNamesThem)
{
    // Of parity a pseudo-terminal keeps PARODD and CMSPAR (ptyline.h);
    // QSerialPort refuses such settings on one, as it cannot read them back.
    struct Case {
        const char *settings;
        Handshaking handshaking;
        tcflag_t cflags; // of PARODD, CMSPAR, CSTOPB, CRTSCTS
        tcflag_t iflags; // of IXON, IXOFF
    };
    // clang-format off
    const Case cases[] = {
        {"2400,e,7,1",   HandshakeNone,          0,                 0},
        {"2400,o,7,1",   HandshakeNone,          PARODD,            0},
        {"300,m,7,1",    HandshakeNone,          PARODD | CMSPAR,   0},
        {"19200,s,6,1",  HandshakeNone,          CMSPAR,            0},
        // 1.5 stop bits are 2 stop bits' control bit with 5 data bits.
        {"1200,n,5,1.5", HandshakeNone,          CSTOPB,            0},
        // RTS/CTS and XON/XOFF together.
        {"1200,n,8,1",   HandshakeRtsCtsXonXoff, CRTSCTS,           IXON | IXOFF},
    };
    // clang-format on
    FarEnd modem;
    ASSERT_TRUE(modem.valid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        Rig rig;
        rig.port.setDeviceOverride(modem.device());
        ASSERT_TRUE(rig.port.setPortOpen(true));
        ASSERT_TRUE(rig.port.setSettings(QString::fromLatin1(c.settings)));
        ASSERT_TRUE(rig.port.setHandshaking(c.handshaking));
        test::PtyLine line;
        ASSERT_TRUE(test::ReadPtyLine(modem.master(), line));
        EXPECT_EQ(line.cflag & (PARODD | CMSPAR | CSTOPB | CRTSCTS), c.cflags);
        EXPECT_EQ(line.iflag & (IXON | IXOFF), c.iflags);
    }
    // No device has 1.5 stop bits with more data bits: refused at once.
    Rig rig;
    EXPECT_FALSE(rig.port.setSettings(QStringLiteral("9600,n,8,1.5")));
    EXPECT_EQ(rig.port.settings(), QStringLiteral("9600,n,8,1"));
}

} // namespace
} // namespace tocksmith
