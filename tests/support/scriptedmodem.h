// A scripted Hayes modem on a FakeSerialPort, on scripted time, for tests of
// the modem routines and of everything that drives them.
//
//   ScriptedTime time;
//   FakeSerialPort port{time};
//   ScriptedModem modem{port, time};
//   modem.portNumber = 3;                       // answers on port 3 only
//   modem.refused = {"ATZ&F"};                  // this line gets ERROR
//   modem.ringDelay = 20s;
//   modem.dialOutcome = ScriptedModem::Dial::Connect;
//   modem.connectText = "CONNECT 2400";         // or "CONNECT" alone
//   modem.connectEndDelay = 3s;                 // CR LF after it comes later
//   modem.serviceStream = {{1s, "\r\n58000 123 170409 UTC\r\n"}, {1s, "*\r\n"}};
//   ... run InitialiseModem / DialService / a session ...
//   EXPECT_EQ(modem.dialCommand, "ATDT5551234");
//
// For the port and speed search of Auto Configure it also answers only at
// chosen port settings (speeds), refuses lines by a rule (refuses), can hold
// its echo back to send it with the answer (echoWithReply), notes the port's
// settings as each line came (commandSettings), and lets a test act after
// each line (onCommand), e.g. to pull the plug.
//
// It echoes what it is sent (when echo is on), answers every line that holds
// "AT" with CR LF "OK" CR LF after replyDelay, dials on ATD/ATDT/ATDP and
// answers after ringDelay with the chosen outcome, then plays serviceStream
// (each delay counted from the previous item, the first from CONNECT). Online,
// "+++" followed by escapeGuard of silence answers OK and returns to command
// mode; ATH hangs up; closing the port hangs up as a DTR drop does. Replies and
// stream items due after a hang-up or a close are dropped. The modem takes
// the port's onOutput and onOpenChanged hooks.
#pragma once

#include "fakeserialport.h"
#include "scriptedtime.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tocksmith::test {

class ScriptedModem {
public:
    enum class Dial { Connect, Busy, NoCarrier, NoDialtone, NoDialToneSpaced, Silence };

    ScriptedModem(FakeSerialPort &port, ScriptedTime &time);
    ScriptedModem(const ScriptedModem &) = delete;
    ScriptedModem &operator=(const ScriptedModem &) = delete;

    // Script.
    int portNumber = 1; // 0: no modem on any port
    // The port settings ("9600,n,8,1") it answers at; unset: every one. At
    // any other it takes what is sent and answers nothing, echo included.
    std::optional<std::set<QString>> speeds;
    bool echo = true;
    // The echo of a line comes with its answer, in one read after
    // replyDelay, instead of as each character arrives.
    bool echoWithReply = false;
    bool silent = false; // takes everything, answers nothing
    MonoTime replyDelay = std::chrono::milliseconds(30);
    QSet<QByteArray> refused;                            // command lines answered ERROR
    std::function<bool(const QByteArray &line)> refuses; // and those this says
    std::map<QByteArray, QByteArray> replies;            // command line -> raw answer ("" = none)
    Dial dialOutcome = Dial::Connect;
    MonoTime ringDelay = std::chrono::seconds(15);
    QByteArray connectText = "CONNECT 9600";
    // When CR LF follows the connect text: at once (0), later, or never.
    std::optional<MonoTime> connectEndDelay = MonoTime(0);
    std::vector<std::pair<MonoTime, QByteArray>> serviceStream;
    MonoTime escapeGuard = std::chrono::seconds(1);

    // Record. Command lines are kept without their CR, from "AT" on.
    QList<QByteArray> commands;
    QStringList commandSettings; // the port's settings as each of commands came
    QByteArray dialCommand;      // e.g. "ATDT1-303-494-4774"
    QByteArray dialledNumber;    // e.g. "1-303-494-4774"
    int escapes = 0;
    int hangups = 0; // ATH, or a close while connected
    // Runs after each command line is noted and its answer is on its way.
    std::function<void(const QByteArray &line)> onCommand;
    bool connected() const { return m_connected; }
    bool online() const { return m_online; }

private:
    void onOutput(int port, const QByteArray &data);
    void onOpenChanged(int port, bool open);
    void commandLine(const QByteArray &line);
    void respond(const QByteArray &command);
    void answer(const QByteArray &bytes, MonoTime delay);
    void answerDial();
    void hangUp();

    FakeSerialPort &m_port;
    ScriptedTime &m_time;
    QByteArray m_line;
    QByteArray m_heldEcho; // echoWithReply: the echo waiting for its answer
    bool m_connected = false;
    bool m_online = false;
    int m_plusRun = 0;
    quint64 m_bytesSeen = 0;
    // Bumped at every hang-up and close; scheduled work of an older
    // generation is dropped.
    quint64 m_generation = 0;
};

} // namespace tocksmith::test
