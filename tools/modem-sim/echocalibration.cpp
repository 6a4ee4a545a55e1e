#include "echocalibration.h"

#include <algorithm>
#include <cstdio>

namespace tocksmith::sim {

using namespace std::chrono;

namespace {

Nanos Resolution(int shownDecimals)
{
    Nanos step = milliseconds(1);
    for (int i = 0; i < shownDecimals; ++i)
        step /= 10;
    return step;
}

} // namespace

Nanos RoundedAdvance(Nanos halfRoundTrip, int shownDecimals)
{
    const Nanos clamped = std::clamp(halfRoundTrip, Nanos(0), EchoCalibration::kMaxAdvance);
    // Half way rounds to even, as std::chrono::round does.
    const Nanos step = Resolution(shownDecimals);
    auto steps = clamped / step;
    const Nanos rest = clamped % step;
    if (2 * rest > step || (2 * rest == step && steps % 2 != 0))
        ++steps;
    return steps * step;
}

std::string ShownAdvance(Nanos advance, int shownDecimals)
{
    char text[32];
    const int width = 3 + (shownDecimals > 0 ? shownDecimals + 1 : 0);
    std::snprintf(text, sizeof text, "%0*.*f", width, shownDecimals,
                  duration<double, std::milli>(advance).count());
    return text;
}

EchoCalibration::EchoCalibration(LoopBackRules rules, bool measures)
    : m_rules(rules),
      m_measures(measures),
      m_advance(rules.assumedAdvance)
{
}

EchoCalibration::Line EchoCalibration::nextLine()
{
    if (m_anySent && !m_echoed) {
        m_echoesInARow = 0;
        if (++m_missesInARow >= kMissesToFallBack)
            m_calibrated = false;
    }
    m_markerOut = false;
    m_echoed = false;
    return Line{m_advance, m_calibrated ? '#' : '*'};
}

void EchoCalibration::markerSent(char marker, Nanos at)
{
    m_sentMarker = marker;
    m_sentAt = at;
    m_markerOut = true;
    m_anySent = true;
    m_reachedAt.reset();
    m_copyReachedAt.reset();
}

void EchoCalibration::markerReached(Nanos at)
{
    if (m_markerOut)
        m_reachedAt = at;
}

void EchoCalibration::markerLost()
{
    m_markerOut = false;
}

void EchoCalibration::copyReached(Nanos at)
{
    if (m_markerOut && !m_copyReachedAt)
        m_copyReachedAt = at;
}

std::optional<Nanos> EchoCalibration::received(char c, Nanos at, Nanos sentAt)
{
    if (!m_reachedAt || sentAt < *m_reachedAt || (m_copyReachedAt && sentAt >= *m_copyReachedAt))
        return std::nullopt;
    return received(c, at);
}

std::optional<Nanos> EchoCalibration::received(char c, Nanos at)
{
    if (!m_markerOut || c != m_sentMarker)
        return std::nullopt;
    const Nanos roundTrip = at - m_sentAt;
    m_markerOut = false;
    m_echoed = true;
    m_missesInARow = 0;
    ++m_echoesInARow;
    if (m_measures && (m_calibrated || m_echoesInARow >= kEchoesToCalibrate)) {
        m_calibrated = true;
        m_advance = RoundedAdvance((roundTrip - m_characterTime) / 2, m_rules.shownDecimals);
    }
    return roundTrip;
}

} // namespace tocksmith::sim
