#include "timeservice.h"

#include "timecode.h"

#include <cstdio>

namespace tocksmith::sim {

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

constexpr Nanos kLineLead = 100ms; // a line goes out this long before its "*"

} // namespace

TimeService::TimeService(const Options &options, EventLoop &loop, SimLog &log, NearEnd &nearEnd)
    : m_options(options),
      m_log(log),
      m_nearEnd(nearEnd),
      m_timer(loop, CLOCK_REALTIME, [this] { timeUp(); }),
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

void TimeService::answer()
{
    m_calibration = NistCalibration();
    char line[160];
    std::snprintf(line, sizeof line,
                  "service clock = system clock %+.6f s, line delay %.3f ms +- %.3f ms, echo loop %s",
                  m_options.offsetSeconds, m_options.effectiveLineDelayMs(), m_options.jitterMs,
                  m_options.echoLoop ? "on" : "off");
    m_log.write(line);
}

void TimeService::start()
{
    if (m_options.service == Service::Nist) {
        std::string banner;
        for (const std::string &bannerLine : nistBanner())
            banner += "\r\n" + bannerLine;
        m_toCaller.send(LinePacket{banner, {}, {}});
    }
    aimNextLine(false);
}

void TimeService::hangUp()
{
    m_timer.stop();
    m_toCaller.clear();
    m_toService.clear();
}

void TimeService::fromFarEnd(std::string_view bytes)
{
    if (m_options.echoLoop)
        m_toService.send(LinePacket{std::string(bytes), {}, {}});
}

// --- The time codes ---------------------------------------------------------

Nanos TimeService::serviceNow() const
{
    return clockNow(CLOCK_REALTIME) + m_offset;
}

Nanos TimeService::currentAdvance() const
{
    return m_options.service == Service::Nist ? m_calibration.advance() : Nanos(0);
}

void TimeService::aimNextLine(bool afterMarker)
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

void TimeService::aimLine()
{
    m_timer.startAt(m_markSecond.time_since_epoch() - currentAdvance() - kLineLead - m_offset);
}

void TimeService::timeUp()
{
    const Nanos now = serviceNow();
    const Nanos mark = m_markSecond.time_since_epoch();
    const Nanos due = m_lineDue ? mark - currentAdvance() - kLineLead : mark - m_lineAdvance;
    if (now < due - 1ms) {
        // Woken early: the system clock was set back, or a little forward.
        if (due - now > 2s)
            aimNextLine(false);
        else
            m_timer.startAt(due - m_offset);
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
        m_timer.startAt(mark - m_lineAdvance - m_offset);
    } else {
        sendMarker();
        aimNextLine(true);
    }
}

void TimeService::sendLine()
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
    if (!m_nearEnd.online())
        return;
    m_log.write("time code " + SimLog::printable(text));
    m_toCaller.send(LinePacket{text, {}, {}});
}

void TimeService::sendMarker()
{
    if (!m_nearEnd.online())
        return;
    const std::string marker = m_options.service == Service::Nist ? std::string(1, m_lineMarker) : "*\r\n";
    const Nanos sentAt = m_toCaller.send(LinePacket{marker, {}, m_markSecond});
    if (m_options.service == Service::Nist)
        m_calibration.markerSent(m_lineMarker, sentAt);
}

std::string TimeService::noise(std::size_t count)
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

// --- The line ---------------------------------------------------------------

void TimeService::fromService(const LinePacket &packet)
{
    // Escaped to command mode, the modem holds the service's output back.
    if (!m_nearEnd.online())
        return;
    m_nearEnd.fromLine(packet.bytes);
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

void TimeService::fromCaller(const LinePacket &packet)
{
    if (m_options.service != Service::Nist || !m_nearEnd.callUp())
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

} // namespace tocksmith::sim
