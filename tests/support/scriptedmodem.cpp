#include "scriptedmodem.h"

#include <utility>

namespace tocksmith::test {

namespace {

QByteArray Result(const QByteArray &word)
{
    return "\r\n" + word + "\r\n";
}

} // namespace

ScriptedModem::ScriptedModem(FakeSerialPort &port, ScriptedTime &time)
    : m_port(port),
      m_time(time)
{
    m_port.onOutput = [this](int n, const QByteArray &data) { onOutput(n, data); };
    m_port.onOpenChanged = [this](int n, bool open) { onOpenChanged(n, open); };
}

void ScriptedModem::answer(const QByteArray &reply, MonoTime delay)
{
    const QByteArray bytes = std::exchange(m_heldEcho, QByteArray()) + reply;
    if (bytes.isEmpty())
        return;
    const quint64 generation = m_generation;
    m_time.after(delay, [this, bytes, generation] {
        if (generation == m_generation)
            m_port.receive(bytes);
    });
}

void ScriptedModem::onOpenChanged(int port, bool open)
{
    if (port != portNumber)
        return;
    m_line.clear();
    m_heldEcho.clear();
    if (!open && m_connected)
        ++hangups;
    m_connected = false;
    m_online = false;
    ++m_generation;
}

void ScriptedModem::onOutput(int port, const QByteArray &data)
{
    if (port != portNumber || portNumber == 0)
        return;
    if (speeds && !speeds->count(m_port.settings()))
        return;
    for (const char c : data) {
        ++m_bytesSeen;
        if (m_online) {
            // Data for the far end; watch for the escape.
            m_plusRun = c == '+' ? m_plusRun + 1 : 0;
            if (m_plusRun == 3) {
                const quint64 seen = m_bytesSeen;
                const quint64 generation = m_generation;
                m_time.after(escapeGuard, [this, seen, generation] {
                    if (generation != m_generation || seen != m_bytesSeen || !m_online)
                        return;
                    m_online = false;
                    m_plusRun = 0;
                    m_line.clear();
                    ++escapes;
                    if (!silent)
                        m_port.receive(Result("OK"));
                });
            }
            continue;
        }
        if (echo && !silent) {
            if (echoWithReply)
                m_heldEcho += c;
            else
                m_port.receive(QByteArray(1, c));
        }
        if (c == '\r') {
            const QByteArray line = m_line;
            m_line.clear();
            commandLine(line);
            // A line that got no answer of its own still has its echo come.
            if (!m_heldEcho.isEmpty())
                answer(QByteArray(), replyDelay);
        } else if (c != '\n') {
            m_line += c;
        }
    }
}

void ScriptedModem::commandLine(const QByteArray &line)
{
    const qsizetype at = line.toUpper().indexOf("AT");
    if (at < 0)
        return; // a modem ignores what does not start with AT
    const QByteArray command = line.mid(at);
    commands << command;
    commandSettings << m_port.settings();
    if (!silent)
        respond(command);
    if (onCommand)
        onCommand(command);
}

void ScriptedModem::respond(const QByteArray &command)
{
    const QByteArray upper = command.toUpper();
    if (auto it = replies.find(command); it != replies.end()) {
        answer(it->second, replyDelay);
        return;
    }
    if (refused.contains(command) || (refuses && refuses(command))) {
        answer(Result("ERROR"), replyDelay);
        return;
    }
    if (upper.startsWith("ATD")) {
        dialCommand = command;
        qsizetype from = 3;
        if (upper.startsWith("ATDT") || upper.startsWith("ATDP"))
            from = 4;
        dialledNumber = command.mid(from);
        ++m_generation;
        m_connected = false;
        m_online = false;
        const quint64 generation = m_generation;
        m_time.after(ringDelay, [this, generation] {
            if (generation == m_generation)
                answerDial();
        });
        return;
    }
    if (upper.startsWith("ATH")) {
        hangUp();
        answer(Result("OK"), replyDelay);
        return;
    }
    if (upper.startsWith("ATO") && m_connected) {
        m_online = true;
        m_plusRun = 0;
        answer(Result(connectText), replyDelay);
        return;
    }
    answer(Result("OK"), replyDelay);
}

void ScriptedModem::answerDial()
{
    switch (dialOutcome) {
    case Dial::Busy: m_port.receive(Result("BUSY")); return;
    case Dial::NoCarrier: m_port.receive(Result("NO CARRIER")); return;
    case Dial::NoDialtone: m_port.receive(Result("NO DIALTONE")); return;
    case Dial::NoDialToneSpaced: m_port.receive(Result("NO DIAL TONE")); return;
    case Dial::Silence: return;
    case Dial::Connect: break;
    }
    m_connected = true;
    m_online = true;
    m_plusRun = 0;
    m_port.receive("\r\n" + connectText);
    if (connectEndDelay) {
        if (*connectEndDelay <= MonoTime(0))
            m_port.receive("\r\n");
        else
            answer("\r\n", *connectEndDelay);
    }
    MonoTime at(0);
    const quint64 generation = m_generation;
    for (const auto &[delay, bytes] : serviceStream) {
        at += delay;
        m_time.after(at, [this, generation, bytes = bytes] {
            if (generation == m_generation && m_online)
                m_port.receive(bytes);
        });
    }
}

void ScriptedModem::hangUp()
{
    if (m_connected)
        ++hangups;
    m_connected = false;
    m_online = false;
    ++m_generation;
}

} // namespace tocksmith::test
