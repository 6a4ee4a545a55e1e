// The scripted modem is what the engine's tests trust to behave like a modem;
// these pin the behaviour they rely on.
#include "contextrig.h"
#include "scriptedmodem.h"

#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;

struct ModemOnPort : ContextRig {
    ModemOnPort() { port.setPortOpen(true); }
    QByteArray readAfter(MonoTime delay)
    {
        const MonoTime until = time.monotonic() + delay;
        while (time.monotonic() < until)
            time.waitForEvents(until);
        time.processEvents();
        return port.input().value_or("<failed>");
    }
};

TEST(ScriptedModem, EchoesAndAnswersCommandLines)
{
    const struct {
        const char *name;
        bool echo;
        QSet<QByteArray> refused;
        QByteArray sent;
        QByteArray expected;
    } cases[] = {
        {"echo and OK", true, {}, "AT\r", "AT\r\r\nOK\r\n"},
        {"no echo", false, {}, "AT\r", "\r\nOK\r\n"},
        {"refused init string", false, {"ATZ&F"}, "ATZ&F\r", "\r\nERROR\r\n"},
        {"garbage before AT is ignored", false, {}, "xxAT&C1\r", "\r\nOK\r\n"},
        {"a bare CR gets nothing", false, {}, "\r", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ModemOnPort rig;
        rig.modem.echo = c.echo;
        rig.modem.refused = c.refused;
        rig.port.output(c.sent);
        EXPECT_EQ(rig.readAfter(1s), c.expected);
    }
}

// What the Auto Configure tests script: a modem deaf at other speeds, that
// refuses by a rule and sends its echo with the answer.
TEST(ScriptedModem, AnswersOnlyAtItsSpeedsAndCanSendItsEchoWithTheAnswer)
{
    ModemOnPort rig;
    rig.modem.speeds = std::set<QString>{QStringLiteral("2400,n,8,1")};
    rig.modem.echoWithReply = true;
    rig.modem.refuses = [](const QByteArray &line) { return line.contains("&C1"); };
    QList<QByteArray> seen;
    rig.modem.onCommand = [&](const QByteArray &line) { seen << line; };

    rig.port.output("AT\r"); // at 9600: not even an echo
    EXPECT_EQ(rig.readAfter(1s), "");
    ASSERT_TRUE(rig.port.setSettings(QStringLiteral("2400,n,8,1")));
    rig.port.output("AT&C1\r");
    EXPECT_EQ(rig.readAfter(29ms), "") << "the echo waits for the answer";
    EXPECT_EQ(rig.readAfter(1ms), "AT&C1\r\r\nERROR\r\n");
    rig.port.output("ATZ\r");
    EXPECT_EQ(rig.readAfter(1s), "ATZ\r\r\nOK\r\n");

    EXPECT_EQ(rig.modem.commands, (QList<QByteArray>{"AT&C1", "ATZ"}));
    EXPECT_EQ(rig.modem.commandSettings,
              (QStringList{QStringLiteral("2400,n,8,1"), QStringLiteral("2400,n,8,1")}));
    EXPECT_EQ(seen, rig.modem.commands);
}

TEST(ScriptedModem, DialOutcomes)
{
    const struct {
        ScriptedModem::Dial outcome;
        QByteArray expected;
    } cases[] = {
        {ScriptedModem::Dial::Connect, "\r\nCONNECT 9600\r\n"},
        {ScriptedModem::Dial::Busy, "\r\nBUSY\r\n"},
        {ScriptedModem::Dial::NoCarrier, "\r\nNO CARRIER\r\n"},
        {ScriptedModem::Dial::NoDialtone, "\r\nNO DIALTONE\r\n"},
        {ScriptedModem::Dial::NoDialToneSpaced, "\r\nNO DIAL TONE\r\n"},
        {ScriptedModem::Dial::Silence, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.constData());
        ModemOnPort rig;
        rig.modem.echo = false;
        rig.modem.dialOutcome = c.outcome;
        rig.port.output("ATDP555-1234\r");
        EXPECT_EQ(rig.readAfter(14s), "");
        EXPECT_EQ(rig.readAfter(2s), c.expected);
        EXPECT_EQ(rig.modem.dialledNumber, "555-1234");
        EXPECT_EQ(rig.modem.connected(), c.outcome == ScriptedModem::Dial::Connect);
    }
}

TEST(ScriptedModem, StreamPlaysUntilEscapeAndHangsUpOnAth)
{
    ModemOnPort rig;
    rig.modem.echo = false;
    rig.modem.ringDelay = 1s;
    rig.modem.connectEndDelay = 500ms;
    rig.modem.serviceStream = {{1s, "A"}, {1s, "B"}, {1s, "C"}, {1s, "D"}};
    rig.port.output("ATDT1\r");
    EXPECT_EQ(rig.readAfter(1s), "\r\nCONNECT 9600");
    EXPECT_EQ(rig.readAfter(1s), "\r\nA");
    EXPECT_EQ(rig.readAfter(1s), "B");
    rig.port.output("+++"); // at 3 s; guard ends at 4 s
    EXPECT_EQ(rig.readAfter(1500ms), "C\r\nOK\r\n");
    EXPECT_FALSE(rig.modem.online());
    EXPECT_EQ(rig.readAfter(2s), ""); // D is not passed on in command mode
    rig.port.output("ATH\r");
    EXPECT_EQ(rig.readAfter(1s), "\r\nOK\r\n");
    EXPECT_EQ(rig.modem.escapes, 1);
    EXPECT_EQ(rig.modem.hangups, 1);
    EXPECT_FALSE(rig.modem.connected());
}

TEST(ScriptedModem, PlusSignsFollowedByDataAreNoEscape)
{
    ModemOnPort rig;
    rig.modem.ringDelay = 1s;
    rig.port.output("ATDT1\r");
    rig.readAfter(2s);
    rig.port.output("+++");
    rig.readAfter(500ms);
    rig.port.output("x");
    EXPECT_EQ(rig.readAfter(2s), "");
    EXPECT_TRUE(rig.modem.online());
}

TEST(ScriptedModem, ClosingThePortHangsUpAndDropsPendingAnswers)
{
    ModemOnPort rig;
    rig.modem.ringDelay = 1s;
    rig.modem.serviceStream = {{1s, "line"}};
    rig.port.output("ATDT1\r");
    rig.readAfter(1200ms);
    rig.port.setPortOpen(false);
    rig.port.setPortOpen(true);
    EXPECT_EQ(rig.readAfter(5s), "");
    EXPECT_EQ(rig.modem.hangups, 1);
}

TEST(ScriptedModem, OtherPortsAndASilentModemAnswerNothing)
{
    for (const bool silent : {false, true}) {
        ModemOnPort rig;
        rig.port.setPortOpen(false);
        rig.port.setCommPort(silent ? 1 : 2);
        rig.port.setPortOpen(true);
        rig.modem.silent = silent;
        rig.port.output("AT\r");
        EXPECT_EQ(rig.readAfter(1s), "");
    }
}

} // namespace
} // namespace tocksmith::test
