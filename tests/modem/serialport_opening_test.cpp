// Both port adapters over a pseudo-terminal: which device a port number
// opens, that it opens for one owner only, and the line settings it sets.
#include "ptyrig.h"

#include <gtest/gtest.h>

#include <string>
#include <termios.h>

namespace tocksmith {
namespace {

using test::FarEnd;

template <class Port>
class PortOpening : public test::PortOnPty<Port> {
};
TYPED_TEST_SUITE(PortOpening, test::PortAdapters);

TYPED_TEST(PortOpening, DeviceOverrideIsPortOneAndNoOtherNumberOpens)
{
    FarEnd &modem = this->modem;
    auto &rig = this->rig;
    ASSERT_TRUE(modem.valid());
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

TYPED_TEST(PortOpening, SecondOpenOfTheSameDeviceFails)
{
    using Rig = typename TestFixture::Rig;
    FarEnd &modem = this->modem;
    ASSERT_TRUE(modem.valid());
    Rig &first = this->rig;
    ASSERT_TRUE(first.link(1, modem.device()));
    ASSERT_TRUE(first.port.setPortOpen(true));
    // The same device by its own name, and by a second link elsewhere.
    Rig direct;
    direct.port.setDeviceOverride(modem.device());
    EXPECT_FALSE(direct.port.setPortOpen(true));
    Rig linked;
    ASSERT_TRUE(linked.link(1, modem.device()));
    EXPECT_FALSE(linked.port.setPortOpen(true));

    first.port.setPortOpen(false);
    EXPECT_TRUE(linked.port.setPortOpen(true));
}

TYPED_TEST(PortOpening, RefusedSettingsLeaveThePreviousInForce)
{
    using Rig = typename TestFixture::Rig;
    FarEnd &modem = this->modem;
    ASSERT_TRUE(modem.valid());
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        Rig rig;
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
        EXPECT_TRUE(rig.port.setHandshaking(HandshakeXonXoff));
        EXPECT_EQ(rig.port.handshaking(), 1);
        EXPECT_FALSE(rig.port.setHandshaking(Handshaking(7)));
        EXPECT_EQ(rig.port.handshaking(), 1);
    }
}

TYPED_TEST(PortOpening, SettingsAndHandshakingReachTheDevice)
{
    // What a pseudo-terminal keeps of them (ptyline.h): data bits and parity
    // are the other adapter's own test.
    struct Case {
        const char *settings;
        Handshaking handshaking;
        unsigned speed;
        tcflag_t code;   // as plain termios reads the speed: its Bnnn, or "other"
        tcflag_t cflags; // of CSTOPB, CRTSCTS
        tcflag_t iflags; // of IXON, IXOFF
    };
    // clang-format off
    const Case cases[] = {
        {"9600,n,8,1",   HandshakeNone,    9600,  B9600,   0,       0},
        {"2400,n,8,2",   HandshakeXonXoff, 2400,  B2400,   CSTOPB,  IXON | IXOFF},
        {"1200,N,8,1",   HandshakeRtsCts,  1200,  B1200,   CRTSCTS, 0},
        {" 28800,N,8,1", HandshakeNone,    28800, CBAUDEX, 0,       0},
    };
    // clang-format on
    for (const bool setBeforeOpening : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.settings)
                         + (setBeforeOpening ? ", set before opening" : ", set open"));
            typename TestFixture::Rig rig;
            rig.port.setDeviceOverride(this->modem.device());
            if (!setBeforeOpening) {
                ASSERT_TRUE(rig.port.setPortOpen(true));
            }
            ASSERT_TRUE(rig.port.setSettings(QString::fromLatin1(c.settings)));
            ASSERT_TRUE(rig.port.setHandshaking(c.handshaking));
            if (setBeforeOpening) {
                ASSERT_TRUE(rig.port.setPortOpen(true));
            }
            const test::PtyLine line = this->line();
            EXPECT_EQ(line.cflag & (CSTOPB | CRTSCTS), c.cflags);
            EXPECT_EQ(line.iflag & (IXON | IXOFF), c.iflags);
            EXPECT_EQ(line.outputSpeed, c.speed);
            EXPECT_EQ(line.inputSpeed, c.speed);
            EXPECT_EQ(line.cflag & CBAUD, c.code);
            // Raw both ways, and the carrier line ignored.
            EXPECT_EQ(line.lflag & (ICANON | ECHO | ISIG), 0u);
            EXPECT_EQ(line.oflag & OPOST, 0u);
            EXPECT_EQ(line.iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
            EXPECT_NE(line.cflag & CLOCAL, 0u);
        }
    }
}

} // namespace
} // namespace tocksmith
