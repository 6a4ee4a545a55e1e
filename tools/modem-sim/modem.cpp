#include "modem.h"

#include "timecode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <poll.h>

namespace tocksmith::sim {

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

constexpr int kGuardRegister = 12;      // S12: escape guard time in fiftieths of a second
constexpr Nanos kFiftieth = 20ms;
constexpr Nanos kLineLead = 100ms;      // a line goes out this long before its "*"
constexpr std::size_t kMaxLine = 255;   // longest command line kept

Nanos toNanos(double seconds)
{
    return duration_cast<Nanos>(duration<double>(seconds));
}

// Reads the digits at command[i...], moving i past them.
int number(std::string_view command, std::size_t &i, int fallback = 0)
{
    if (i >= command.size() || !std::isdigit(static_cast<unsigned char>(command[i])))
        return fallback;
    int value = 0;
    while (i < command.size() && std::isdigit(static_cast<unsigned char>(command[i])))
        value = std::min(value * 10 + (command[i++] - '0'), 9999);
    return value;
}

std::string floodPattern()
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
    : m_options(options), m_loop(loop), m_device(device), m_log(log),
      m_echo(options.echo),
      m_ringTimer(loop, CLOCK_MONOTONIC, [this] { ringOver(); }),
      m_callTimer(loop, CLOCK_MONOTONIC, [this] { callTimeUp(); }),
      m_guardTimer(loop, CLOCK_MONOTONIC, [this] { escapeGuardOver(); }),
      m_serviceTimer(loop, CLOCK_REALTIME, [this] { serviceTimeUp(); }),
      m_offset(toNanos(options.offsetSeconds)),
      m_random(options.seed ? *options.seed : std::random_device{}()),
      m_toCaller(loop, m_random, [this](const LinePacket &p) { fromService(p); }),
      m_toService(loop, m_random, [this](const LinePacket &p) { fromCaller(p); })
{
    const Nanos delay = toNanos(options.effectiveLineDelayMs() / 1000);
    const Nanos jitter = toNanos(options.jitterMs / 1000);
    m_toCaller.configure(delay, jitter);
    m_toService.configure(delay, jitter);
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
    m_line.clear();
    m_lineOverflow = false;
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
        if (m_options.echoLoop)
            m_toService.send(LinePacket{std::string(bytes), {}, {}});
    }
    const Nanos now = clockNow(CLOCK_MONOTONIC);
    for (const char c : bytes) {
        switch (m_state) {
        case State::Command:
        case State::OnlineCommand:
            commandByte(c);
            break;
        case State::Dialling:
            if (c != '\n' && c != '\0') {
                m_ringTimer.stop();
                endCall("dial abandoned");
                result("NO CARRIER", 3);
            }
            break;
        case State::Online:
            onlineByte(c, now);
            break;
        }
        if (!m_device.isOpen())
            return;
    }
}

bool Modem::answersAtCurrentSpeed()
{
    return m_options.answerSpeeds.empty()
        || m_options.answerSpeeds.count(m_device.farEndSpeed()) > 0;
}

void Modem::send(std::string_view bytes)
{
    flushEcho();
    if (m_device.write(bytes) < bytes.size())
        m_log.write("output lost: " + SimLog::printable(bytes));
}

void Modem::flushEcho()
{
    if (m_pendingEcho.empty())
        return;
    const std::string echo = std::move(m_pendingEcho);
    m_pendingEcho.clear();
    m_device.write(echo);
}

// --- Command mode -----------------------------------------------------------

void Modem::commandByte(char c)
{
    if (m_echo && !m_options.faults.silent)
        m_pendingEcho += c;
    switch (c) {
    case '\r': {
        const std::string line = std::move(m_line);
        m_line.clear();
        commandLine(line);
        m_lineOverflow = false;
        break;
    }
    case '\n':
    case '\0':
        break;
    case '\b':
    case 0x7f:
        if (!m_line.empty())
            m_line.pop_back();
        break;
    default:
        if (m_line.size() < kMaxLine)
            m_line += c;
        else
            m_lineOverflow = true;
    }
}

void Modem::commandLine(const std::string &line)
{
    // Everything before "AT" is line noise to a modem.
    std::size_t at = std::string::npos;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) == 'A'
            && std::toupper(static_cast<unsigned char>(line[i + 1])) == 'T') {
            at = i;
            break;
        }
    }
    if (at == std::string::npos) {
        if (!line.empty())
            m_log.write("not a command: " + SimLog::printable(line));
        return;
    }
    const std::string command = line.substr(at);
    if (m_options.faults.silent) {
        m_log.write("command " + SimLog::printable(command) + " (silent)");
        return;
    }
    m_log.write("command " + SimLog::printable(command));
    const auto &rejected = m_options.rejected;
    if (m_lineOverflow || std::find(rejected.begin(), rejected.end(), command) != rejected.end()) {
        result("ERROR", 4);
        return;
    }
    execute(command);
}

void Modem::execute(std::string_view command)
{
    std::size_t i = 2; // past "AT"
    while (i < command.size()) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(command[i++])));
        switch (c) {
        case 'E':
            m_echo = number(command, i) != 0;
            break;
        case 'V':
            m_verbose = number(command, i) != 0;
            break;
        case 'Q':
            m_quiet = number(command, i) != 0;
            break;
        case 'Z':
            number(command, i);
            restoreProfile();
            break;
        case '&':
        case '%':
        case '\\':
            if (i < command.size()) {
                const char what = static_cast<char>(std::toupper(static_cast<unsigned char>(command[i++])));
                number(command, i);
                if (c == '&' && what == 'F')
                    restoreProfile();
            }
            break;
        case 'S': {
            const int reg = number(command, i);
            if (i < command.size() && (command[i] == '=' || command[i] == '?')) {
                if (command[i++] == '=') {
                    const int value = std::min(number(command, i), 255);
                    if (reg == kGuardRegister)
                        m_guardFiftieths = value;
                }
            }
            break;
        }
        case 'H':
            number(command, i);
            if (m_state != State::Command)
                endCall("hang-up by ATH");
            break;
        case 'O':
            number(command, i);
            if (m_state == State::OnlineCommand)
                goOnline();
            else
                result("NO CARRIER", 3);
            return;
        case 'D':
            if (m_state != State::Command) {
                result("ERROR", 4);
                return;
            }
            dial(command.substr(i));
            return;
        default:
            // Any other command is accepted with its number, if any.
            number(command, i);
            break;
        }
    }
    result("OK", 0);
}

Nanos Modem::escapeGuard() const
{
    return m_guardFiftieths * kFiftieth;
}

void Modem::restoreProfile()
{
    m_guardFiftieths = kDefaultGuardFiftieths;
    m_echo = m_options.echo;
    m_verbose = true;
    m_quiet = false;
}

void Modem::result(std::string_view text, int code)
{
    m_log.write("result " + std::string(text));
    if (m_quiet)
        return;
    if (m_verbose)
        send("\r\n" + std::string(text) + "\r\n");
    else
        send(std::to_string(code) + "\r");
}

// --- Calls ------------------------------------------------------------------

void Modem::dial(std::string_view number)
{
    m_log.write("dial " + SimLog::printable(number));
    m_state = State::Dialling;
    m_ringTimer.startIn(toNanos(m_options.ringSeconds));
}

void Modem::ringOver()
{
    using Dial = Faults::Dial;
    const auto fail = [this](std::string_view text, int code) {
        endCall("dial failed");
        result(text, code);
    };
    switch (m_options.faults.dial) {
    case Dial::Busy:
        fail("BUSY", 7);
        break;
    case Dial::NoCarrier:
        fail("NO CARRIER", 3);
        break;
    case Dial::NoDialtone:
        fail("NO DIALTONE", 6);
        break;
    case Dial::NoDialTone:
        fail("NO DIAL TONE", 6);
        break;
    case Dial::NoAnswer:
        m_log.write("ringing, nobody answers");
        break;
    case Dial::None:
        connect();
        break;
    }
}

void Modem::connect()
{
    m_state = State::Online;
    result(m_options.connectText, 1);
    m_calibration = NistCalibration();
    char line[160];
    std::snprintf(line, sizeof line,
                  "service clock = system clock %+.6f s, line delay %.3f ms +- %.3f ms, echo loop %s",
                  m_options.offsetSeconds, m_options.effectiveLineDelayMs(), m_options.jitterMs,
                  m_options.echoLoop ? "on" : "off");
    m_log.write(line);

    Nanos end = toNanos(m_options.callSeconds);
    m_callEnd = CallEnd::ServiceHangsUp;
    if (const auto &drop = m_options.faults.dropAfter; drop && toNanos(*drop) < end) {
        end = toNanos(*drop);
        m_callEnd = CallEnd::CarrierDrops;
    }
    if (const auto &vanish = m_options.faults.vanishAfter; vanish && toNanos(*vanish) < end) {
        end = toNanos(*vanish);
        m_callEnd = CallEnd::DeviceVanishes;
    }
    m_callTimer.startIn(end);
    m_lastInput = clockNow(CLOCK_MONOTONIC);
    m_plusCount = 0;

    if (m_options.faults.flood) {
        updateDeviceEvents();
        return;
    }
    if (m_options.service == Service::Nist) {
        std::string banner;
        for (const std::string &bannerLine : nistBanner())
            banner += "\r\n" + bannerLine;
        m_toCaller.send(LinePacket{banner, {}, {}});
    }
    aimNextLine(false);
}

void Modem::goOnline()
{
    m_log.write("back online");
    m_state = State::Online;
    result(m_options.connectText, 1);
    m_lastInput = clockNow(CLOCK_MONOTONIC);
    m_plusCount = 0;
    updateDeviceEvents();
}

void Modem::endCall(std::string_view why)
{
    m_log.write(why);
    m_ringTimer.stop();
    m_callTimer.stop();
    m_guardTimer.stop();
    m_serviceTimer.stop();
    m_toCaller.clear();
    m_toService.clear();
    m_plusCount = 0;
    m_state = State::Command;
    updateDeviceEvents();
}

void Modem::callTimeUp()
{
    switch (m_callEnd) {
    case CallEnd::ServiceHangsUp:
        endCall("the service hung up");
        result("NO CARRIER", 3);
        break;
    case CallEnd::CarrierDrops:
        endCall("carrier dropped");
        result("NO CARRIER", 3);
        break;
    case CallEnd::DeviceVanishes:
        vanish();
        break;
    }
}

void Modem::onlineByte(char c, Nanos now)
{
    // Hayes escape: silence for at least the guard time (S12 fiftieths of a
    // second), three "+" each within the guard time of the one before, then
    // silence for the guard time again (escapeGuardOver). A shorter silence
    // on either side makes the "+++" data for the far end.
    const Nanos guard = escapeGuard();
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
    result("OK", 0);
}

void Modem::vanish()
{
    m_log.write("device vanished");
    endCall("call lost with the device");
    m_loop.unwatch(m_deviceWatch);
    m_loop.unwatch(m_openWatch);
    m_device.close();
    m_loop.quit(0);
}

// --- The time service -------------------------------------------------------

Nanos Modem::serviceNow() const
{
    return clockNow(CLOCK_REALTIME) + m_offset;
}

Nanos Modem::currentAdvance() const
{
    return m_options.service == Service::Nist ? m_calibration.advance() : Nanos(0);
}

void Modem::aimNextLine(bool afterMarker)
{
    if (afterMarker) {
        m_markSecond += 1s;
    } else {
        // The first second whose line can still go out on time.
        const Nanos now = serviceNow();
        m_markSecond = sys_seconds(ceil<seconds>(now + currentAdvance() + kLineLead + 5ms));
    }
    m_lineDue = true;
    aimLine();
}

void Modem::aimLine()
{
    m_serviceTimer.startAt(m_markSecond.time_since_epoch() - currentAdvance() - kLineLead - m_offset);
}

void Modem::serviceTimeUp()
{
    const Nanos now = serviceNow();
    const Nanos mark = m_markSecond.time_since_epoch();
    const Nanos due = m_lineDue ? mark - currentAdvance() - kLineLead : mark - m_lineAdvance;
    if (now < due - 1ms) {
        // Woken early: the system clock was set back, or a little forward.
        if (due - now > 2s)
            aimNextLine(false);
        else
            m_serviceTimer.startAt(due - m_offset);
        return;
    }
    if (now > due + 200ms) {
        // The clock jumped ahead (or we were stopped): a late marker would lie.
        m_log.write("time code skipped");
        aimNextLine(false);
        return;
    }
    if (m_lineDue) {
        sendLine();
        m_lineDue = false;
        m_serviceTimer.startAt(mark - m_lineAdvance - m_offset);
    } else {
        sendMarker();
        aimNextLine(true);
    }
}

void Modem::sendLine()
{
    std::string line;
    if (m_options.service == Service::Nist) {
        const NistCalibration::Line next = m_calibration.nextLine();
        m_lineAdvance = next.advance;
        m_lineMarker = next.marker;
        line = nistLine(m_markSecond, next.advance, next.marker);
        line.pop_back(); // the marker goes at its own instant
    } else {
        m_lineAdvance = Nanos(0);
        m_lineMarker = '*';
        line = usnoLine(m_markSecond);
    }
    if (m_options.faults.noise) {
        std::uniform_int_distribution<std::size_t> count(1, 3);
        for (std::size_t n = count(m_random); n > 0; --n) {
            std::uniform_int_distribution<std::size_t> at(0, line.size());
            line.insert(at(m_random), noise(1));
        }
    }
    std::string text = m_options.service == Service::Nist ? "\r\n" + line : line + "\r\n";
    if (m_options.faults.noise) {
        std::uniform_int_distribution<std::size_t> count(3, 10);
        text.insert(0, noise(count(m_random)));
    }
    if (m_state != State::Online)
        return;
    m_log.write("time code " + SimLog::printable(text));
    m_toCaller.send(LinePacket{text, {}, {}});
}

void Modem::sendMarker()
{
    if (m_state != State::Online)
        return;
    const std::string marker = m_options.service == Service::Nist ? std::string(1, m_lineMarker) : "*\r\n";
    const Nanos sentAt = m_toCaller.send(LinePacket{marker, {}, m_markSecond});
    if (m_options.service == Service::Nist)
        m_calibration.markerSent(m_lineMarker, sentAt);
}

// --- The line ---------------------------------------------------------------

void Modem::fromService(const LinePacket &packet)
{
    // Escaped to command mode, the modem holds the service's output back.
    if (m_state != State::Online)
        return;
    send(packet.bytes);
    if (!packet.marks)
        return;
    // The truth for a client's offset: when the marker reached the far end,
    // on the service's clock, against the second it marks.
    const double late = duration<double, std::milli>(serviceNow() - packet.marks->time_since_epoch()).count();
    const sys_days day = floor<days>(*packet.marks);
    const year_month_day date{day};
    const hh_mm_ss time{*packet.marks - day};
    char text[160];
    std::snprintf(text, sizeof text,
                  "marker %c for %04d-%02u-%02u %02ld:%02ld:%02ld arrived %+.3f ms, advance %05.1f ms",
                  packet.bytes.front(), static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()), static_cast<long>(time.seconds().count()), late,
                  duration<double, std::milli>(m_lineAdvance).count());
    m_log.write(text);
}

void Modem::fromCaller(const LinePacket &packet)
{
    if (m_options.service != Service::Nist || m_state == State::Command || m_state == State::Dialling)
        return;
    const Nanos now = clockNow(CLOCK_MONOTONIC);
    for (const char c : packet.bytes) {
        const std::optional<Nanos> roundTrip = m_calibration.received(c, now);
        if (!roundTrip)
            continue;
        char text[120];
        std::snprintf(text, sizeof text, "echo %c back after %.3f ms, advance %05.1f ms%s", c,
                      duration<double, std::milli>(*roundTrip).count(),
                      duration<double, std::milli>(m_calibration.advance()).count(),
                      m_calibration.calibrated() ? ", calibrated" : "");
        m_log.write(text);
        // A new advance moves the next line's instant.
        if (m_lineDue)
            aimLine();
    }
}

std::string Modem::noise(std::size_t count)
{
    // Never the marker, a line end, NUL or the XON/XOFF flow-control bytes.
    static const std::string_view banned("*\r\n\0\x11\x13", 6);
    std::uniform_int_distribution<int> byte(1, 255);
    std::string out;
    while (out.size() < count) {
        const char c = static_cast<char>(byte(m_random));
        if (banned.find(c) == std::string_view::npos)
            out += c;
    }
    return out;
}

void Modem::flood()
{
    static const std::string pattern = floodPattern();
    const std::string_view from = std::string_view(pattern).substr(m_floodPosition % 38, 4096);
    m_floodPosition += m_device.writeSome(from);
}

} // namespace tocksmith::sim
