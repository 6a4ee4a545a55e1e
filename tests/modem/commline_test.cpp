// The Windows line set-up and the Windows clocks' units: what the settings
// texts become in a DCB, the time-outs the reader relies on, the names
// CreateFile opens, and FILETIME and counter values on this program's
// scales.
#include "commline.h"
#include "windowstime.h"

#include <gtest/gtest.h>

namespace tocksmith {
namespace {

using namespace std::chrono;

struct DcbCase {
    const char *settings;
    Handshaking handshaking;
    quint32 baud;
    int byteSize;
    CommParity parity;
    CommStopBits stopBits;
    bool ctsFlow;
    CommLineControl rts;
    bool xonXoff;
};

TEST(CommLine, SettingsAndHandshakingBecomeTheDcb)
{
    using P = CommParity;
    using S = CommStopBits;
    using L = CommLineControl;
    // clang-format off
    const DcbCase cases[] = {
        {"9600,n,8,1",    HandshakeNone,          9600,  8, P::None,  S::One,        false, L::On,        false},
        {" 28800,N,8,1",  HandshakeNone,          28800, 8, P::None,  S::One,        false, L::On,        false},
        {"2400,e,7,1",    HandshakeNone,          2400,  7, P::Even,  S::One,        false, L::On,        false},
        {"1200,o,8,2",    HandshakeNone,          1200,  8, P::Odd,   S::Two,        false, L::On,        false},
        {"300,m,7,2",     HandshakeXonXoff,       300,   7, P::Mark,  S::Two,        false, L::On,        true},
        {"300,s,6,1",     HandshakeRtsCts,        300,   6, P::Space, S::One,        true,  L::Handshake, false},
        {"110,n,5,1.5",   HandshakeRtsCtsXonXoff, 110,   5, P::None,  S::OneAndHalf, true,  L::Handshake, true},
        // Windows refuses 2 stop bits with 5 data bits; the line sends 1.5 there.
        {"110,n,5,2",     HandshakeNone,          110,   5, P::None,  S::OneAndHalf, false, L::On,        false},
    };
    // clang-format on
    for (const DcbCase &c : cases) {
        SCOPED_TRACE(c.settings);
        const std::optional<PortSettings> settings = ParsePortSettings(QString::fromLatin1(c.settings));
        ASSERT_TRUE(settings);
        const std::optional<CommDcb> dcb = CommDcbFor(*settings, c.handshaking);
        ASSERT_TRUE(dcb);
        EXPECT_EQ(dcb->baudRate, c.baud);
        EXPECT_EQ(dcb->byteSize, c.byteSize);
        EXPECT_EQ(dcb->parity, c.parity);
        EXPECT_EQ(dcb->stopBits, c.stopBits);
        EXPECT_EQ(dcb->ctsFlow, c.ctsFlow);
        EXPECT_EQ(dcb->rts, c.rts);
        EXPECT_EQ(dcb->xonXoff, c.xonXoff);
        EXPECT_EQ(dcb->dtr, CommLineControl::On) << "a modem ignores commands without DTR";
    }
    EXPECT_FALSE(CommDcbFor(*ParsePortSettings(QStringLiteral("9600,n,8,1.5")), HandshakeNone))
        << "1.5 stop bits only with 5 data bits";
}

TEST(CommLine, AReadReturnsWithTheFirstByteOrAfterItsWait)
{
    const CommTimeouts t = PortCommTimeouts();
    // MAXDWORD, MAXDWORD and a constant: ReadFile returns as soon as a byte
    // is there, or empty once the constant has passed.
    EXPECT_EQ(t.readInterval, kCommNoWait);
    EXPECT_EQ(t.readTotalMultiplier, kCommNoWait);
    EXPECT_EQ(t.readTotalConstant, quint32(kCommReadWait.count()));
    EXPECT_GT(t.readTotalConstant, 0u) << "zero would make every read return at once, and the reader spin";
    EXPECT_LT(t.readTotalConstant, kCommNoWait);
    EXPECT_EQ(t.writeTotalMultiplier, 0u);
    EXPECT_EQ(t.writeTotalConstant, quint32(kCommWriteLimit.count())) << "a held CTS fails a write, in time";
}

TEST(CommLine, PortNamesBecomeDevicePaths)
{
    EXPECT_EQ(CommDevicePath(QStringLiteral("COM1")), QStringLiteral("\\\\.\\COM1"));
    EXPECT_EQ(CommDevicePath(QStringLiteral("com12")), QStringLiteral("\\\\.\\com12"));
    EXPECT_EQ(CommDevicePath(QStringLiteral("\\\\.\\COM5")), QStringLiteral("\\\\.\\COM5"));
    EXPECT_EQ(CommDevicePath(QStringLiteral("COM")), QStringLiteral("COM"));
    EXPECT_EQ(CommDevicePath(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
}

TEST(WindowsTime, FileTimeAndCountersOnThisProgramsScales)
{
    EXPECT_EQ(UtcFromFileTime(quint64(kFileTimeAtUnixEpoch)), UtcTime{});
    // 2024-02-29 12:34:56.789 0123 UTC, at 100 ns.
    const UtcTime leapDay =
        sys_days(year(2024) / February / 29) + hours(12) + minutes(34) + seconds(56) + nanoseconds(789012300);
    const quint64 fileTime =
        quint64(kFileTimeAtUnixEpoch) + quint64(leapDay.time_since_epoch().count() / 100);
    EXPECT_EQ(UtcFromFileTime(fileTime), leapDay);
    EXPECT_EQ(UtcFromFileTime(fileTime + 1), leapDay + nanoseconds(100));

    EXPECT_EQ(ElapsedFromHundredNanoseconds(36'000'000'000ull), hours(1));
    // A 10 MHz counter after a year, and a 3 GHz one after a month: the
    // multiplication by 1e9 alone would overflow.
    constexpr quint64 kTenMegahertz = 10'000'000;
    constexpr quint64 kYear = 365ull * 24 * 3600;
    EXPECT_EQ(ElapsedFromCounter(kYear * kTenMegahertz + 7, kTenMegahertz),
              seconds(kYear) + nanoseconds(700));
    constexpr quint64 kThreeGigahertz = 3'000'000'000;
    constexpr quint64 kMonth = 31ull * 24 * 3600;
    EXPECT_EQ(ElapsedFromCounter(kMonth * kThreeGigahertz + 3, kThreeGigahertz),
              seconds(kMonth) + nanoseconds(1));
}

} // namespace
} // namespace tocksmith
