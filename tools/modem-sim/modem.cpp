#include "modem.h"

#include <algorithm>

#include <poll.h>

namespace tocksmith::sim {

namespace {

std::string FloodPattern()
{
    // No capitals, so no modem result word; no "*", so no marker.
    static const std::string_view cycle = "0123456789 abcdefghijklmnopqrstuvwxyz ";
    std::string pattern;
    while (pattern.size() < 8192)
        pattern += cycle;
    return pattern;
}

} // namespace

Modem::Modem(const Options &options, EventLoop &loop, PseudoTerminal &device, SimLog &log)
    : m_options(options),
      m_loop(loop),
      m_device(device),
      m_log(log),
      m_commands(options, log, *this),
      m_ringTimer(loop, CLOCK_MONOTONIC, [this] { ringOver(); }),
      m_callTimer(loop, CLOCK_MONOTONIC, [this] { callTimeUp(); }),
      m_guardTimer(loop, CLOCK_MONOTONIC, [this] { escapeGuardOver(); }),
      m_service(options, loop, log, *this)
{
}

Modem::~Modem()
{
    m_loop.unwatch(m_deviceWatch);
    m_loop.unwatch(m_openWatch);
}

void Modem::start()
{
    m_deviceWatch = m_loop.watch(m_device.masterFd(), POLLIN, [this](short r) { deviceReady(r); });
    m_openWatch = m_loop.watch(m_device.openWatchFd(), POLLIN, [this](short) { deviceOpened(); });
}

// --- The device -------------------------------------------------------------

void Modem::deviceReady(short revents)
{
    char buffer[4096];
    for (;;) {
        const long n = m_device.read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        input(std::string_view(buffer, n));
        if (!m_device.isOpen())
            return;
    }
    flushEcho();
    if ((revents & POLLOUT) && m_state == State::Online && m_options.faults.flood)
        flood();
    if ((revents & (POLLHUP | POLLERR)) && !m_device.listening())
        deviceReleased();
}

void Modem::deviceOpened()
{
    m_device.drainOpenWatch();
    if (!m_deviceWatched && m_device.listening()) {
        m_log.write("device opened");
        m_deviceWatched = true;
        updateDeviceEvents();
    }
}

void Modem::deviceReleased()
{
    m_log.write("device closed by the far end");
    if (m_state != State::Command)
        endCall("call dropped with the device closed");
    m_commands.discardLine();
    m_pendingEcho.clear();
    m_deviceWatched = false;
    updateDeviceEvents();
}

void Modem::updateDeviceEvents()
{
    short events = 0;
    if (m_deviceWatched) {
        events = POLLIN;
        if (m_options.faults.flood && m_state == State::Online)
            events |= POLLOUT;
    }
    m_loop.setEvents(m_deviceWatch, events);
}

void Modem::input(std::string_view bytes)
{
    const bool commandMode = m_state == State::Command || m_state == State::OnlineCommand;
    if (commandMode && !answersAtCurrentSpeed()) {
        m_log.write("ignored at " + std::to_string(m_device.farEndSpeed())
                    + " bit/s: " + SimLog::printable(bytes));
        return;
    }
    if (m_state == State::Online) {
        m_log.write("online input: " + SimLog::printable(bytes));
        m_service.fromFarEnd(bytes);
    }
    const Nanos now = ClockNow(CLOCK_MONOTONIC);
    for (const char c : bytes) {
        switch (m_state) {
        case State::Command:
        case State::OnlineCommand: m_commands.byte(c); break;
        case State::Dialling:
            if (c != '\n' && c != '\0') {
                m_ringTimer.stop();
                endCall("dial abandoned");
                m_commands.result("NO CARRIER", ResultCode::NoCarrier);
            }
            break;
        case State::Online: onlineByte(c, now); break;
        }
        if (!m_device.isOpen())
            return;
    }
}

bool Modem::answersAtCurrentSpeed()
{
    return m_options.answerSpeeds.empty() || m_options.answerSpeeds.count(m_device.farEndSpeed()) > 0;
}

void Modem::send(std::string_view bytes)
{
    flushEcho();
    if (m_device.write(bytes) < bytes.size())
        m_log.write("output lost: " + SimLog::printable(bytes));
}

void Modem::echo(char c)
{
    m_pendingEcho += c;
}

void Modem::flushEcho()
{
    if (m_pendingEcho.empty())
        return;
    const std::string held = std::move(m_pendingEcho);
    m_pendingEcho.clear();
    m_device.write(held);
}

// --- What the service sees of the modem -------------------------------------

bool Modem::online() const
{
    return m_state == State::Online;
}

bool Modem::callUp() const
{
    return m_state == State::Online || m_state == State::OnlineCommand;
}

void Modem::fromLine(std::string_view bytes)
{
    send(bytes);
}

// --- Calls ------------------------------------------------------------------

bool Modem::callHeld() const
{
    return m_state == State::OnlineCommand;
}

void Modem::hangUp()
{
    endCall("hang-up by ATH");
}

void Modem::dial(std::string_view number)
{
    m_log.write("dial " + SimLog::printable(number));
    if (!number.empty()
        && (number.front() == 'T' || number.front() == 'P' || number.front() == 't' || number.front() == 'p'))
        number.remove_prefix(1);
    m_dialled = std::string(number);
    m_state = State::Dialling;
    m_ringTimer.startIn(ToNanos(m_options.ringSeconds));
}

void Modem::ringOver()
{
    using Dial = Faults::Dial;
    const auto fail = [this](std::string_view text, ResultCode code) {
        endCall("dial failed");
        m_commands.result(text, code);
    };
    const std::vector<std::string> &busy = m_options.busyNumbers;
    if (std::find(busy.begin(), busy.end(), m_dialled) != busy.end()) {
        fail("BUSY", ResultCode::Busy);
        return;
    }
    switch (m_options.faults.dial) {
    case Dial::Busy: fail("BUSY", ResultCode::Busy); break;
    case Dial::NoCarrier: fail("NO CARRIER", ResultCode::NoCarrier); break;
    case Dial::NoDialtone: fail("NO DIALTONE", ResultCode::NoDialtone); break;
    case Dial::NoDialTone: fail("NO DIAL TONE", ResultCode::NoDialtone); break;
    case Dial::NoAnswer: m_log.write("ringing, nobody answers"); break;
    case Dial::None: connect(); break;
    }
}

void Modem::connect()
{
    m_state = State::Online;
    m_commands.result(m_options.effectiveConnectText(), ResultCode::Connect);
    // What the caller framed its port as: the services send 8N1.
    m_log.write("far end's port " + std::to_string(m_device.farEndSpeed()) + " bit/s "
                + m_device.farEndFraming());
    m_service.answer();

    Nanos end = ToNanos(m_options.effectiveCallSeconds());
    m_callEnd = CallEnd::ServiceHangsUp;
    if (const auto &drop = m_options.faults.dropAfter; drop && ToNanos(*drop) < end) {
        end = ToNanos(*drop);
        m_callEnd = CallEnd::CarrierDrops;
    }
    if (const auto &vanish = m_options.faults.vanishAfter; vanish && ToNanos(*vanish) < end) {
        end = ToNanos(*vanish);
        m_callEnd = CallEnd::DeviceVanishes;
    }
    m_callTimer.startIn(end);
    m_lastInput = ClockNow(CLOCK_MONOTONIC);
    m_plusCount = 0;

    if (m_options.faults.flood) {
        updateDeviceEvents();
        return;
    }
    m_service.start();
}

void Modem::goOnline()
{
    m_log.write("back online");
    m_state = State::Online;
    m_commands.result(m_options.effectiveConnectText(), ResultCode::Connect);
    m_lastInput = ClockNow(CLOCK_MONOTONIC);
    m_plusCount = 0;
    updateDeviceEvents();
}

void Modem::endCall(std::string_view why)
{
    m_log.write(why);
    m_ringTimer.stop();
    m_callTimer.stop();
    m_guardTimer.stop();
    m_service.hangUp();
    m_plusCount = 0;
    m_state = State::Command;
    updateDeviceEvents();
}

void Modem::callTimeUp()
{
    switch (m_callEnd) {
    case CallEnd::ServiceHangsUp:
        endCall("the service hung up");
        m_commands.result("NO CARRIER", ResultCode::NoCarrier);
        break;
    case CallEnd::CarrierDrops:
        endCall("carrier dropped");
        m_commands.result("NO CARRIER", ResultCode::NoCarrier);
        break;
    case CallEnd::DeviceVanishes: vanish(); break;
    }
}

void Modem::onlineByte(char c, Nanos now)
{
    // Hayes escape: silence for at least the guard time (S12 fiftieths of a
    // second), three "+" each within the guard time of the one before, then
    // silence for the guard time again (escapeGuardOver). A shorter silence
    // on either side makes the "+++" data for the far end.
    const Nanos guard = m_commands.escapeGuard();
    if (c == '+' && !m_options.faults.noEscape) {
        const Nanos quiet = now - m_lastInput;
        if ((m_plusCount == 0 && quiet >= guard) || (m_plusCount > 0 && m_plusCount < 3 && quiet < guard)) {
            m_lastInput = now;
            if (++m_plusCount == 3)
                m_guardTimer.startIn(guard);
            return;
        }
    }
    m_plusCount = 0;
    m_guardTimer.stop();
    m_lastInput = now;
}

void Modem::escapeGuardOver()
{
    m_log.write("escape to command mode");
    m_plusCount = 0;
    m_state = State::OnlineCommand;
    updateDeviceEvents();
    m_commands.result("OK", ResultCode::Ok);
}

// --- Faults -----------------------------------------------------------------

void Modem::vanish()
{
    m_log.write("device vanished");
    endCall("call lost with the device");
    m_loop.unwatch(m_deviceWatch);
    m_loop.unwatch(m_openWatch);
    m_device.close();
    m_loop.quit(0);
}

void Modem::flood()
{
    static const std::string pattern = FloodPattern();
    const std::string_view from = std::string_view(pattern).substr(m_floodPosition % 38, 4096);
    m_floodPosition += m_device.writeSome(from);
}

} // namespace tocksmith::sim
