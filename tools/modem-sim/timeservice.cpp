#include "timeservice.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace tocksmith::sim {

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

constexpr Nanos kLineLead = 100ms; // a second's text goes out this long before its on-time character
// On a paced line, what the text leaves free before its on-time character;
// the text itself takes its characters' time.
constexpr Nanos kPacedGap = 20ms;
constexpr int kCharacterBits = 10; // a start bit, eight data bits, a stop bit
// At the slowest speeds a second's text does not fit into its second (300
// bit/s is 30 characters a second); the text then starts no earlier than
// this, and what of it is still coming when the on-time character arrives
// comes at once (characterpacer.h), so the on-time character keeps its time.
constexpr Nanos kLongestLineLead = 800ms;
constexpr unsigned kNoiseStream = 1;
constexpr std::size_t kLinesKeptToResend = 2; // resent-late sends the last line or the one before

unsigned ChosenSeed(const Options &options)
{
    return options.seed ? *options.seed : std::random_device{}();
}

std::string NoiseText(const NoiseSettings &noise)
{
    if (!noise.on())
        return "none";
    std::string kinds;
    std::string ownRates;
    char rate[64];
    for (const auto &table :
         {std::span<const NoiseKindInfo>(kNoiseKinds), std::span<const NoiseKindInfo>(kWellShapedNoiseKinds)})
        for (const NoiseKindInfo &info : table) {
            if (!noise.kinds.count(info.kind))
                continue;
            kinds += (kinds.empty() ? "" : "+") + std::string(info.name);
            if (const auto own = noise.kindRates.find(info.kind); own != noise.kindRates.end()) {
                std::snprintf(rate, sizeof rate, ", %s at %g", std::string(info.name).c_str(), own->second);
                ownRates += rate;
            }
        }
    std::snprintf(rate, sizeof rate, " at %g a second", noise.rate);
    return kinds + rate + ownRates;
}

} // namespace

TimeService::TimeService(const Options &options, EventLoop &loop, SimLog &log, NearEnd &nearEnd)
    : m_options(options),
      m_format(FormatOf(options.service, options.tf583Variant)),
      m_log(log),
      m_nearEnd(nearEnd),
      m_timer(loop, CLOCK_REALTIME, [this] { timeUp(); }),
      m_lateTimer(loop, CLOCK_MONOTONIC, [this] { sendLate(); }),
      m_offset(ToNanos(options.offsetSeconds)),
      m_seed(ChosenSeed(options)),
      m_random(m_seed),
      m_toCaller(loop, m_random, [this](const LinePacket &p) { m_atCaller.take(p); }),
      m_toService(loop, m_random, [this](const LinePacket &p) { fromCaller(p); }),
      m_atCaller(loop, [this](const LinePacket &p) { fromService(p); })
{
    if (options.pacing)
        m_bitTime = Nanos(1'000'000'000LL / options.lineBitRate());
    const Nanos characterTime = m_bitTime * kCharacterBits;
    m_atCaller.setCharacterTime(characterTime);
    // The text ahead of the on-time part is the same length every second.
    const std::size_t leadBytes = m_format.second(LineSecond{}, Nanos(0), '*').lead.size();
    m_lineLead = std::clamp(characterTime * Nanos::rep(leadBytes) + kPacedGap, kLineLead, kLongestLineLead);
    std::seed_seq noiseSeed{m_seed, kNoiseStream};
    m_noiseRandom.seed(noiseSeed);
    if (options.leapSecond)
        m_leap = LeapSchedule::EndOfMonthOf(floor<seconds>(sys_time<Nanos>(serviceNow())));
    const Nanos delay = ToNanos(options.effectiveLineDelayMs() / 1000);
    const Nanos jitter = ToNanos(options.jitterMs / 1000);
    m_toCaller.configure(delay, jitter);
    m_toService.configure(delay, jitter);
}

void TimeService::answer()
{
    if (m_format.loopBack) {
        m_calibration = EchoCalibration(*m_format.loopBack, m_options.echoMeasures);
        m_calibration.setCharacterTime(m_atCaller.characterTime());
    }
    char line[240];
    std::snprintf(
        line, sizeof line,
        "service clock = system clock %+.6f s, line delay %.3f ms +- %.3f ms, echo loop %s%s, seed %u, "
        "noise %s",
        m_options.offsetSeconds, m_options.effectiveLineDelayMs(), m_options.jitterMs,
        m_options.echoLoop ? "on" : "off",
        m_format.loopBack && !m_options.echoMeasures ? " (the service never measures)" : "", m_seed,
        NoiseText(m_options.faults.noise).c_str());
    std::string text = line;
    text += m_bitTime.count() > 0
        ? ", characters paced at " + std::to_string(m_options.lineBitRate()) + " bit/s"
        : ", characters not paced";
    if (const auto leap = m_leap.leapSecondAt())
        text += ", leap second " + CivilText(m_leap.named(*leap)) + " at service clock "
            + CivilText(LineSecond{*leap});
    m_log.write(text);
}

void TimeService::start()
{
    std::string banner;
    for (const std::string &bannerLine : m_format.banner())
        banner += "\r\n" + bannerLine;
    if (!banner.empty())
        m_toCaller.send(LinePacket{banner, {}, {}});
    aimNextLine(false);
}

void TimeService::hangUp()
{
    m_timer.stop();
    m_lateTimer.stop();
    m_sentLines.clear();
    m_toCaller.clear();
    m_toService.clear();
    m_atCaller.clear();
    m_markersOnLine.clear();
}

void TimeService::fromFarEnd(std::string_view bytes)
{
    if (m_options.echoLoop)
        m_toService.send(LinePacket{std::string(bytes), {}, {}});
}

// --- The time codes ---------------------------------------------------------

Nanos TimeService::serviceNow() const
{
    return ClockNow(CLOCK_REALTIME) + m_offset;
}

Nanos TimeService::onTimeLead() const
{
    return duration_cast<Nanos>(m_bitTime * m_format.onTimeBits) - m_format.generatorLate;
}

Nanos TimeService::currentAdvance() const
{
    return m_format.loopBack ? m_calibration.advance() : Nanos(0);
}

std::string TimeService::shownAdvance(Nanos advance) const
{
    return ShownAdvance(advance,
                        m_format.loopBack ? m_format.loopBack->shownDecimals : kNistLoopBack.shownDecimals);
}

void TimeService::aimNextLine(bool afterMarker)
{
    if (afterMarker) {
        m_markSecond += 1s;
    } else {
        // The first second whose line can still go out on time.
        const Nanos now = serviceNow();
        m_markSecond = sys_seconds(ceil<seconds>(now + currentAdvance() + onTimeLead() + m_lineLead + 5ms));
    }
    m_lineDue = true;
    aimLine();
}

void TimeService::aimLine()
{
    m_timer.startAt(m_markSecond.time_since_epoch() - currentAdvance() - onTimeLead() - m_lineLead
                    - m_offset);
}

void TimeService::timeUp()
{
    const Nanos now = serviceNow();
    const Nanos mark = m_markSecond.time_since_epoch();
    const Nanos onTimeAt = mark - onTimeLead();
    const Nanos due = m_lineDue ? onTimeAt - currentAdvance() - m_lineLead : onTimeAt - m_second.advance;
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
        m_timer.startAt(onTimeAt - m_second.advance - m_offset);
    } else {
        sendMarker();
        aimNextLine(true);
    }
}

void TimeService::sendLine()
{
    // A copy of an earlier line still to come goes before this second's text.
    if (m_lateTimer.active())
        sendLate();
    const EchoCalibration::Line calibration =
        m_format.loopBack ? m_calibration.nextLine() : EchoCalibration::Line{Nanos(0), '*'};
    Second &second = m_second;
    second.aimedAt = m_markSecond;
    second.named = m_leap.named(m_markSecond);
    second.advance = calibration.advance;
    second.text = m_format.second(second.named, calibration.advance, calibration.marker);
    second.marker = calibration.marker;
    second.cleanOnTime = second.text.onTime;
    second.noise.clear();
    std::string truth;
    if (m_options.faults.noise.on()) {
        const SentLine clean{second.named, second.text.lead + second.text.onTime};
        const NoiseContext context{second.named,
                                   [&](const LineSecond &other) {
                                       return m_format.second(other, calibration.advance, calibration.marker);
                                   },
                                   {m_sentLines.begin(), m_sentLines.end()}};
        second.noise = ApplyNoise(second.text, m_options.faults.noise, m_format.markerCharacters,
                                  m_noiseRandom, context, &truth);
        m_sentLines.push_front(clean);
        if (m_sentLines.size() > kLinesKeptToResend)
            m_sentLines.pop_back();
    }
    if (!m_nearEnd.online())
        return;
    m_log.write("time code for " + CivilText(second.named) + ' ' + Describe(second.noise) + ": "
                + SimLog::printable(second.text.lead));
    if (!truth.empty())
        m_log.write("noise for " + CivilText(second.named) + ": " + truth);
    m_toCaller.send(LinePacket{second.text.lead, {}, {}});
}

void TimeService::sendMarker()
{
    if (!m_nearEnd.online())
        return;
    // Noted before it goes: a line without delay hands it on at once.
    if (m_format.loopBack)
        m_calibration.markerSent(m_second.marker, ClockNow(CLOCK_MONOTONIC));
    m_markersOnLine.push_back(m_second);
    m_toCaller.send(LinePacket{m_second.text.onTime + m_second.text.copy, {}, m_second.aimedAt});
    m_onTimeSentAt = ClockNow(CLOCK_MONOTONIC);
    // Into the gap before the next second's text, which goes out m_lineLead
    // ahead of its on-time part.
    if (!m_second.text.late.empty())
        m_lateTimer.startIn(duration_cast<Nanos>(std::max(1s - m_lineLead, Nanos(0)) * m_second.text.lateAt));
}

void TimeService::sendLate()
{
    m_lateTimer.stop();
    std::string late = std::move(m_second.text.late);
    m_second.text.late.clear();
    if (late.empty() || !m_nearEnd.online())
        return;
    char text[96];
    std::snprintf(text, sizeof text, "resent-late line sent %.1f ms after the on-time part: ",
                  duration<double, std::milli>(ClockNow(CLOCK_MONOTONIC) - m_onTimeSentAt).count());
    m_log.write(text + SimLog::printable(late));
    m_toCaller.send(LinePacket{std::move(late), {}, {}, true});
}

// --- The line ---------------------------------------------------------------

void TimeService::fromService(const LinePacket &packet)
{
    // Escaped to command mode, the modem holds the service's output back.
    if (!m_nearEnd.online())
        return;
    if (!packet.bytes.empty())
        m_nearEnd.fromLine(packet.bytes);
    if (packet.earlierLine && m_format.loopBack)
        m_calibration.copyReached(ClockNow(CLOCK_MONOTONIC));
    if (!packet.marks)
        return;
    while (!m_markersOnLine.empty() && m_markersOnLine.front().aimedAt < *packet.marks)
        m_markersOnLine.pop_front();
    if (m_markersOnLine.empty() || m_markersOnLine.front().aimedAt != *packet.marks)
        return;
    const Second second = std::move(m_markersOnLine.front());
    m_markersOnLine.pop_front();
    markerAtFarEnd(second);
}

void TimeService::markerAtFarEnd(const Second &second)
{
    // The truth for a client's offset: when the marker reached the far end,
    // on the service's clock, against the instant it marks there.
    // Lost to lost-marker, or to lost-line-end where the on-time character is
    // a line end (TF.583's LF).
    const bool lost = second.text.onTime.empty() || second.text.onTime.front() != second.cleanOnTime.front();
    if (m_format.loopBack) {
        if (lost)
            m_calibration.markerLost();
        else
            m_calibration.markerReached(ClockNow(CLOCK_MONOTONIC));
    }
    const std::string advance = shownAdvance(second.advance);
    char text[160];
    if (lost) {
        std::snprintf(text, sizeof text, "marker %c for %s lost, advance %s ms", second.marker,
                      CivilText(second.named).c_str(), advance.c_str());
    } else {
        // Handed on once its last bit is in: the on-time point came that
        // character's time earlier, less its own place in the character.
        const Nanos onTimePoint = serviceNow() - m_atCaller.characterTime() + onTimeLead();
        const double late =
            duration<double, std::milli>(onTimePoint - second.aimedAt.time_since_epoch()).count();
        std::snprintf(text, sizeof text, "marker %c for %s arrived %+.3f ms, advance %s ms", second.marker,
                      CivilText(second.named).c_str(), late, advance.c_str());
    }
    std::string entry = text;
    // A duplicate goes out with the on-time part, and shows here.
    const std::string onTime = second.text.onTime + second.text.copy;
    if (onTime != second.cleanOnTime)
        entry += ", on time: " + SimLog::printable(onTime);
    m_log.write(entry);
}

void TimeService::fromCaller(const LinePacket &packet)
{
    if (!m_format.loopBack || !m_nearEnd.callUp())
        return;
    const Nanos now = ClockNow(CLOCK_MONOTONIC);
    for (const char c : packet.bytes) {
        // Read before the echo settles the marker: the marker's arrival at
        // the far end, from which the caller's own share of the round trip
        // is counted.
        const std::optional<Nanos> reachedAt = m_calibration.markerReachedAt();
        const std::optional<Nanos> roundTrip = m_calibration.received(c, now, packet.sentAt);
        if (!roundTrip) {
            if (m_format.markerCharacters.find(c) != std::string_view::npos)
                m_log.write(std::string("caller's ") + c + " answers no marker");
            continue;
        }
        char text[200];
        // The round trip less both legs of the line as it delayed them: the
        // time the echo took at the far end, from the marker written there
        // to the echo read back, whatever the line's delay and jitter.
        std::snprintf(
            text, sizeof text, "echo %c back after %.3f ms, advance %s ms%s; at the far end %.3f ms", c,
            duration<double, std::milli>(*roundTrip).count(), shownAdvance(m_calibration.advance()).c_str(),
            m_calibration.calibrated()   ? ", calibrated"
                : m_options.echoMeasures ? ""
                                         : ", not measured",
            duration<double, std::milli>(packet.sentAt - reachedAt.value_or(packet.sentAt)).count());
        m_log.write(text);
        // A new advance moves the next line's instant.
        if (m_lineDue)
            aimLine();
    }
}

} // namespace tocksmith::sim
