// The Windows serial port over a fake of the Win32 calls (fakewin32comm.h),
// in real time: what the engine relies on of every port (bytes both ways,
// framing and echo at the read, stamps, a bounded flood, a vanishing device)
// and what Windows adds (the DCB and time-outs set on opening, DTR that a
// pseudo-terminal lacks, a read that must stand aside for a write, a
// discard or a close, on Windows by being cancelled and under wine by
// running out).
#include "fakewin32comm.h"
#include "windowsserialport.h"

#include "clocksetter.h"
#include "commline.h"
#include "context.h"
#include "qteventpump.h"
#include "systemclocks.h"
#include "waits.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

namespace tocksmith {
namespace {

using namespace std::chrono_literals;
using test::FakeComDevice;

// Long enough for any loaded machine to have run the reader thread.
constexpr auto kEchoLimit = 10s;
const QString kCom5 = QStringLiteral("\\\\.\\COM5");

// NIST's shape, simply: a '*' or '#' right after "UTC(NIST) " marks its
// line's second and is echoed; anywhere else it is text.
class NistMarkerRule final : public OnTimeRule {
public:
    Verdict judge(QByteArrayView seen) const override
    {
        static constexpr QByteArrayView kLabel("UTC(NIST) ");
        const char last = seen.back();
        if ((last == '*' || last == '#') && seen.chopped(1).endsWith(kLabel))
            return {true, last};
        return {};
    }
    int contextBytes() const override { return 10; }
};

const QByteArray kLine("\r\n61389 26-12-15 17:04:00 00 0 +.1 045.0 UTC(NIST) ");

// The port on a fake COM5, named as the command line names a device.
struct Rig {
    Rig()
    {
        device.setName(kCom5);
        port.setDeviceOverride(QStringLiteral("COM5"));
    }
    bool open() { return port.setPortOpen(true); }
    // Runs the event loop for a while so the port's notices come in.
    void settle(MonoTime t = 100ms)
    {
        const MonoTime until = clock.monotonic() + t;
        while (clock.monotonic() < until)
            pump.waitForEvents(until);
    }

    FakeComDevice device;
    QtClock clock;
    QtEventPump pump{clock};
    WindowsSerialPort port{device.comm(), ReadClocks};
    NoClockSetter noClockSetter;
    NullSessionView noView;
    Context ctx{Devices{port, pump, clock, noClockSetter, noView}};
};

TEST(WindowsSerialPort, OpensComNAloneWithItsLineAndPassesBytesBothWays)
{
    Rig rig;
    ASSERT_TRUE(rig.port.setSettings(QStringLiteral("2400,e,7,1")));
    ASSERT_TRUE(rig.port.setHandshaking(HandshakeRtsCts));
    rig.device.setInUse(true);
    EXPECT_FALSE(rig.open()) << "open in another program";
    rig.device.setInUse(false);
    ASSERT_TRUE(rig.port.setCommPort(2));
    EXPECT_FALSE(rig.open()) << "the named device is port 1 and no other number opens";
    ASSERT_TRUE(rig.port.setCommPort(1));
    ASSERT_TRUE(rig.open());
    EXPECT_EQ(rig.device.openedName(), kCom5);
    EXPECT_FALSE(rig.open()) << "already open";

    const CommDcb dcb = rig.device.dcb();
    EXPECT_EQ(dcb.baudRate, 2400u);
    EXPECT_EQ(dcb.byteSize, 7);
    EXPECT_EQ(dcb.parity, CommParity::Even);
    EXPECT_TRUE(dcb.ctsFlow);
    EXPECT_EQ(rig.device.timeouts(), PortCommTimeouts());
    EXPECT_EQ(rig.device.dtrRaised(), 1);
    EXPECT_EQ(rig.device.rtsRaised(), 0) << "the handshake drives RTS";
    EXPECT_TRUE(rig.port.modemLinesRaised());

    ASSERT_TRUE(rig.port.output("AT\r"));
    EXPECT_EQ(rig.device.takeWritten(), "AT\r");
    QTimer::singleShot(50, [&] { rig.device.arrive("AT\r\r\nOK\r\n"); });
    const WaitResult result = WaitForReply(rig.ctx, rig.port, "OK", 5);
    EXPECT_EQ(result.outcome, WaitOutcome::Matched);

    ASSERT_TRUE(rig.port.setPortOpen(false));
    EXPECT_FALSE(rig.device.isOpen());
    EXPECT_FALSE(rig.port.output("AT\r"));
    EXPECT_FALSE(rig.port.input());
}

TEST(WindowsSerialPort, SettingsTheDeviceRefusesLeaveThePreviousInForce)
{
    Rig rig;
    rig.device.refuseSpeed(28800);
    ASSERT_TRUE(rig.open());
    EXPECT_FALSE(rig.port.setSettings(QStringLiteral("28800,n,8,1")));
    EXPECT_EQ(rig.port.settings(), QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(rig.device.dcb().baudRate, 9600u) << "put back as it was";
    EXPECT_FALSE(rig.port.setSettings(QStringLiteral("9600,n,8,1.5")));
    EXPECT_FALSE(rig.port.setSettings(QStringLiteral("fast")));
    ASSERT_TRUE(rig.port.setSettings(QStringLiteral("1200,o,8,2")));
    EXPECT_EQ(rig.device.dcb().baudRate, 1200u);
    EXPECT_EQ(rig.device.dcb().stopBits, CommStopBits::Two);
    ASSERT_TRUE(rig.port.setHandshaking(HandshakeXonXoff));
    EXPECT_TRUE(rig.device.dcb().xonXoff);
    EXPECT_FALSE(rig.port.setHandshaking(Handshaking(7)));
}

TEST(WindowsSerialPort, ADeviceWithoutModemLinesStillOpens)
{
    // A pseudo-terminal under wine answers EscapeCommFunction with error 50.
    Rig rig;
    rig.device.setWithoutModemLines(true);
    ASSERT_TRUE(rig.open());
    EXPECT_FALSE(rig.port.modemLinesRaised());
    ASSERT_TRUE(rig.port.output("AT\r"));
    EXPECT_EQ(rig.device.takeWritten(), "AT\r");
}

TEST(WindowsSerialPort, EchoesAndStampsAtTheReadWhileTheMainThreadIsBusy)
{
    Rig rig;
    const NistMarkerRule rule;
    ASSERT_TRUE(rig.open());
    rig.device.arrive("read before the rule");
    rig.settle();
    ASSERT_TRUE(rig.port.setOnTimeRule(&rule, true));

    // The main thread never returns to its event loop until the echo is
    // back: only a read path of its own can have sent it. The marker comes
    // in the same burst as its line, and the line once alone before it.
    const Stamp before = rig.clock.stamp();
    rig.device.arrive("noise*" + kLine.left(20));
    rig.device.arrive(kLine.mid(20) + "*");
    EXPECT_EQ(rig.device.awaitWritten(kEchoLimit), "*");
    const Stamp echoed = rig.clock.stamp();

    rig.settle();
    std::optional<OnTimeText> text = rig.port.takeOnTimeText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "noise*" + kLine + "*") << "what was read before the rule is gone";
    EXPECT_EQ(text->echoed, '*');
    EXPECT_GE(text->arrival.elapsed, before.elapsed);
    EXPECT_LE(text->arrival.elapsed, echoed.elapsed)
        << "stamped at the read, not when the event loop came round";
    EXPECT_GE(text->arrival.system, before.system);
    EXPECT_LE(text->arrival.system, echoed.system);
    EXPECT_EQ(rig.device.takeWritten(), QByteArray()) << "the stray '*' is not echoed";
    EXPECT_EQ(rig.port.inBufferCount(), 0) << "framed bytes are not input as well";

    // Any output ends the echo; the framing goes on.
    ASSERT_TRUE(rig.port.output("+++"));
    EXPECT_EQ(rig.device.takeWritten(), "+++");
    rig.device.arrive(kLine + "#");
    rig.settle();
    text = rig.port.takeOnTimeText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->echoed, 0);
    EXPECT_EQ(rig.device.takeWritten(), QByteArray());

    // Discarding drops the framed seconds, the one under way and what the
    // device holds; without a rule, bytes are input again.
    rig.device.arrive(kLine + "*" + kLine.left(30));
    rig.settle();
    ASSERT_TRUE(rig.port.clearInBuffer());
    EXPECT_FALSE(rig.port.takeOnTimeText());
    EXPECT_GE(rig.device.purges(), 1);
    ASSERT_TRUE(rig.port.setOnTimeRule(nullptr, false));
    rig.device.arrive("OK\r\n");
    rig.settle();
    EXPECT_EQ(rig.port.input(), QByteArray("OK\r\n"));

    ASSERT_TRUE(rig.port.setPortOpen(false));
    EXPECT_FALSE(rig.port.setOnTimeRule(&rule, true)) << "a closed port cannot echo";
}

TEST(WindowsSerialPort, AFloodIsHeldWithinBoundsAndNothingOfItIsLost)
{
    Rig rig;
    ASSERT_TRUE(rig.open());
    QByteArray sent(512 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char('a' + i % 23);
    rig.device.arrive(sent);

    // The program pauses: the port reads while it can, then leaves the rest
    // in the device.
    rig.settle(500ms);
    const int held = rig.port.inBufferCount().value_or(-1);
    EXPECT_GT(held, 0);
    EXPECT_LE(held, kCommReadBufferBytes);
    EXPECT_GT(rig.device.queued(), 0);

    QByteArray received;
    const MonoTime giveUp = rig.clock.monotonic() + 60s;
    while (received.size() < sent.size() && rig.clock.monotonic() < giveUp) {
        received += rig.port.input().value_or(QByteArray());
        rig.pump.waitForEvents(rig.clock.monotonic() + 100ms);
    }
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "every byte, in order";
}

// How the device goes: on Windows its reads fail; under wine, a vanished
// pseudo-terminal reads empty and ClearCommError fails.
class Vanishing : public ::testing::TestWithParam<bool> {};

TEST_P(Vanishing, ClosesThePortAndEndsAWait)
{
    Rig rig;
    ASSERT_TRUE(rig.open());
    QSignalSpy closed(&rig.port, &SerialPort::closedByError);
    QTimer::singleShot(100, [&] { rig.device.vanish(GetParam()); });
    const WaitResult result = WaitForReply(rig.ctx, rig.port, "OK", 30);
    EXPECT_EQ(result.outcome, WaitOutcome::PortFailed)
        << "the wait ends when the device goes, not by time-out";
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_TRUE(rig.port.vanished()) << "the call ends as a modem gone, not as the service's failure";
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(rig.port.output("AT\r"));
    rig.settle();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(rig.port.setPortOpen(true)) << "the device is gone";
}

INSTANTIATE_TEST_SUITE_P(WindowsSerialPort, Vanishing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("ReadingEmpty") : std::string("FailingReads");
                         });

TEST(WindowsSerialPort, AWriteTheDeviceCannotTakeFails)
{
    Rig rig;
    ASSERT_TRUE(rig.open());
    rig.device.setStalled(true);
    EXPECT_FALSE(rig.port.output("AT\r"));
    rig.device.setStalled(false);
    EXPECT_TRUE(rig.port.output("AT\r"));
}

// Windows serialises the calls on the device: a write, a discard or a close
// would wait for the read under way. The reader's read is cancelled for
// them; under wine, where nothing cancels it and nothing waits for it, they
// go on beside it.
struct DeviceKind {
    const char *name;
    bool serialised;
    bool cancellable;
};

void PrintTo(const DeviceKind &kind, std::ostream *os)
{
    *os << kind.name;
}

class StandingAside : public ::testing::TestWithParam<DeviceKind> {};

TEST_P(StandingAside, WritesDiscardsAndClosesDoNotWaitOutTheRead)
{
    const DeviceKind kind = GetParam();
    Rig rig;
    rig.device.setWritesWaitForReads(kind.serialised);
    rig.device.setReadsCancellable(kind.cancellable);
    // A read ends early only when it is cancelled.
    if (kind.cancellable)
        rig.device.setReadTimeOut(30s);
    ASSERT_TRUE(rig.open());

    ASSERT_TRUE(rig.device.awaitReadUnderWay(kEchoLimit));
    ASSERT_TRUE(rig.port.output("AT\r"));
    EXPECT_EQ(rig.device.takeWritten(), "AT\r");
    if (kind.cancellable) {
        EXPECT_GE(rig.device.cancelledReads(), 1) << "the write did not wait for the read to run out";
    }

    rig.device.arrive("stale");
    rig.settle();
    ASSERT_TRUE(rig.device.awaitReadUnderWay(kEchoLimit));
    ASSERT_TRUE(rig.port.clearInBuffer());
    EXPECT_EQ(rig.port.inBufferCount(), 0);
    rig.device.arrive("OK\r\n");
    const WaitResult result = WaitForReply(rig.ctx, rig.port, "OK", 5);
    EXPECT_EQ(result.outcome, WaitOutcome::Matched) << "input after a discard is kept";

    ASSERT_TRUE(rig.device.awaitReadUnderWay(kEchoLimit));
    const int cancelled = rig.device.cancelledReads();
    ASSERT_TRUE(rig.port.setPortOpen(false));
    EXPECT_FALSE(rig.device.isOpen());
    if (kind.cancellable) {
        EXPECT_GT(rig.device.cancelledReads(), cancelled) << "closing cancelled the read under way";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(WindowsSerialPort, StandingAside, ::testing::Values(
    DeviceKind{"Windows", true, true},
    DeviceKind{"Wine", false, false},
    DeviceKind{"SerialisedWithoutCancel", true, false}),
    [](const ::testing::TestParamInfo<DeviceKind> &info) { return std::string(info.param.name); });
// clang-format on

} // namespace
} // namespace tocksmith
