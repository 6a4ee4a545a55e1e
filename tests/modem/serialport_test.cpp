// Both port adapters over a pseudo-terminal whose far end the test holds,
// moving bytes: input and output, the echo, framing and stamps, a flood, a
// device that vanishes. Whatever the engine may rely on holds for each.
#include "ptyrig.h"
#include "waits.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tocksmith {
namespace {

using namespace std::chrono_literals;
using test::FarEnd;
using test::PortOnPty;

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

TYPED_TEST_SUITE(PortOnPty, test::PortAdapters);

TYPED_TEST(PortOnPty, OpensTheComLinkAndPassesBytesBothWays)
{
    FarEnd &modem = this->modem;
    auto &rig = this->rig;
    ASSERT_TRUE(modem.valid());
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

TYPED_TEST(PortOnPty, FramesSecondsByTheRuleAndEchoesTheirMarkers)
{
    this->openOnDevice();
    FarEnd &modem = this->modem;
    auto &rig = this->rig;
    const NistMarkerRule rule;
    modem.write("read before the rule");
    rig.settle();
    ASSERT_TRUE(rig.port.setOnTimeRule(&rule, true));

    // A stray '*' inside the text, and the line cut in two reads.
    modem.write("noise*" + kLine.left(20));
    rig.settle();
    EXPECT_EQ(modem.read(), QByteArray()) << "a '*' that marks nothing is not echoed";
    EXPECT_FALSE(rig.port.takeOnTimeText());
    modem.write(kLine.mid(20) + "*");
    rig.settle();
    EXPECT_EQ(modem.read(), "*");
    std::optional<OnTimeText> text = rig.port.takeOnTimeText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "noise*" + kLine + "*") << "what was read before the rule is gone";
    EXPECT_EQ(text->echoed, '*');
    EXPECT_FALSE(rig.port.takeOnTimeText());
    // The framed bytes are not input as well.
    EXPECT_EQ(rig.port.inBufferCount(), 0);
    EXPECT_EQ(rig.port.input(), QByteArray());

    // Any output ends the echo; the framing goes on.
    ASSERT_TRUE(rig.port.output("+++"));
    EXPECT_EQ(modem.read(), "+++");
    modem.write(kLine + "#");
    rig.settle();
    EXPECT_EQ(modem.read(), QByteArray());
    text = rig.port.takeOnTimeText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, kLine + "#");
    EXPECT_EQ(text->echoed, 0);

    // Discarding the input discards framed seconds and the one under way.
    modem.write(kLine + "*" + kLine.left(30));
    rig.settle();
    EXPECT_TRUE(rig.port.clearInBuffer());
    EXPECT_FALSE(rig.port.takeOnTimeText());
    modem.write(kLine.mid(30) + "*");
    rig.settle();
    text = rig.port.takeOnTimeText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, kLine.mid(30) + "*");

    // Without a rule the bytes are input again, and nothing framed is left.
    modem.write(kLine + "*");
    rig.settle();
    ASSERT_TRUE(rig.port.setOnTimeRule(nullptr, false));
    EXPECT_FALSE(rig.port.takeOnTimeText());
    modem.write("OK\r\n");
    rig.settle();
    EXPECT_EQ(rig.port.input(), QByteArray("OK\r\n"));

    // A closed port frames nothing and cannot echo.
    ASSERT_TRUE(rig.port.setPortOpen(false));
    EXPECT_FALSE(rig.port.setOnTimeRule(&rule, true));
    EXPECT_FALSE(rig.port.takeOnTimeText());
}

TYPED_TEST(PortOnPty, ATextIsStampedOnBothClocksWhenItsReadCame)
{
    this->openOnDevice();
    auto &rig = this->rig;
    const NistMarkerRule rule;
    ASSERT_TRUE(rig.port.setOnTimeRule(&rule, false));

    const Stamp before = rig.clock.stamp();
    constexpr MonoTime kPause = 150ms;
    std::this_thread::sleep_for(kPause);
    ASSERT_TRUE(this->modem.write(kLine + "*"));
    rig.settle();
    const Stamp after = rig.clock.stamp();

    const std::optional<OnTimeText> text = rig.port.takeOnTimeText();
    ASSERT_TRUE(text);
    EXPECT_GE(text->arrival.elapsed, before.elapsed + kPause) << "stamped after the byte came";
    EXPECT_LE(text->arrival.elapsed, after.elapsed);
    // The system clock read with it, on its own scale.
    EXPECT_GE(text->arrival.system, before.system + kPause);
    EXPECT_LE(text->arrival.system, after.system);
}

TYPED_TEST(PortOnPty, InputLenLimitsOneRead)
{
    this->openOnDevice();
    auto &rig = this->rig;
    this->modem.write("0123456789");
    rig.settle();
    ASSERT_TRUE(rig.port.setInputLen(4));
    EXPECT_EQ(rig.port.input(), QByteArray("0123"));
    ASSERT_TRUE(rig.port.setInputLen(0));
    EXPECT_EQ(rig.port.input(), QByteArray("456789"));
    EXPECT_FALSE(rig.port.setInputLen(-1));
}

TYPED_TEST(PortOnPty, AFloodIsHeldWithinBoundsAndNothingOfItIsLost)
{
    this->openOnDevice();
    auto &rig = this->rig;
    const int master = this->modem.master();
    // Far more than the port holds and the device buffers together.
    QByteArray sent(512 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char('a' + i % 23);
    std::atomic<bool> stop{false};
    std::thread line([&] {
        QByteArrayView left(sent);
        while (!left.isEmpty() && !stop) {
            pollfd fd{master, POLLOUT, 0};
            if (::poll(&fd, 1, 100) != 1)
                continue;
            const ssize_t n = ::write(master, left.data(), size_t(left.size()));
            if (n > 0)
                left = left.sliced(n);
        }
    });
    struct JoinLine {
        std::atomic<bool> &stop;
        std::thread &line;
        ~JoinLine()
        {
            stop = true;
            line.join();
        }
    } join{stop, line};

    // The program pauses: the port reads while it can, then leaves the rest
    // in the device.
    rig.settle(500ms);
    const int held = rig.port.inBufferCount().value_or(-1);
    EXPECT_GT(held, 0);
    EXPECT_LE(held, 64 * 1024);

    QByteArray received;
    const MonoTime giveUp = rig.clock.monotonic() + 60s;
    while (received.size() < sent.size() && rig.clock.monotonic() < giveUp) {
        received += rig.port.input().value_or(QByteArray());
        rig.pump.waitForEvents(rig.clock.monotonic() + 100ms);
    }
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "every byte, in order";
}

TYPED_TEST(PortOnPty, WriteJustBeforeCloseStillReachesTheDevice)
{
    this->openOnDevice();
    auto &rig = this->rig;
    for (const char c : QByteArray("+++ATH"))
        rig.port.output(QByteArray(1, c));
    rig.port.output("\rAT\r");
    rig.port.setPortOpen(false);
    EXPECT_EQ(this->modem.read(), "+++ATH\rAT\r");
}

TYPED_TEST(PortOnPty, VanishingDeviceClosesThePortAndEndsAWait)
{
    FarEnd &modem = this->modem;
    ASSERT_TRUE(modem.valid());
    // The port knows the device by a name of its own that goes with it, as a
    // USB modem's node does: a pseudo-terminal's number is soon handed to the
    // next one opened, by any test running beside this one.
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("ttyUSB0"));
    ASSERT_TRUE(QFile::link(modem.device(), node));
    auto &rig = this->rig;
    rig.port.setDeviceOverride(node);
    ASSERT_TRUE(rig.port.setPortOpen(true));
    QSignalSpy closed(&rig.port, &SerialPort::closedByError);
    EXPECT_FALSE(rig.port.vanished());

    QTimer::singleShot(100, [&] {
        modem.hangUp();
        QFile::remove(node);
    });
    const WaitResult result = WaitForReply(rig.ctx, rig.port, "OK", 30);
    EXPECT_EQ(result.outcome, WaitOutcome::PortFailed)
        << "the wait ends when the device goes, not by time-out";
    EXPECT_TRUE(result.reply.isEmpty());
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_TRUE(rig.port.vanished());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(rig.port.output("AT\r"));
    rig.settle(); // the device keeps reporting its error; the port must not
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_TRUE(rig.port.setPortOpen(false));
    EXPECT_TRUE(rig.port.vanished()) << "until an opening is tried";
    EXPECT_FALSE(rig.port.setPortOpen(true)) << "the device is gone";
    EXPECT_FALSE(rig.port.vanished()) << "a port that does not open has not vanished";
}

} // namespace
} // namespace tocksmith
