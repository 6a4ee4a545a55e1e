#include "nistcalibration.h"

#include <algorithm>

namespace tocksmith::sim {

using namespace std::chrono;

Nanos RoundedAdvance(Nanos halfRoundTrip)
{
    const Nanos clamped = std::clamp(halfRoundTrip, Nanos(0), NistCalibration::kMaxAdvance);
    return round<duration<Nanos::rep, std::ratio<1, 10000>>>(clamped);
}

NistCalibration::Line NistCalibration::nextLine()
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

void NistCalibration::markerSent(char marker, Nanos at)
{
    m_sentMarker = marker;
    m_sentAt = at;
    m_markerOut = true;
    m_anySent = true;
    m_reachedAt.reset();
}

void NistCalibration::markerReached(Nanos at)
{
    if (m_markerOut)
        m_reachedAt = at;
}

void NistCalibration::markerLost()
{
    m_markerOut = false;
}

std::optional<Nanos> NistCalibration::received(char c, Nanos at, Nanos sentAt)
{
    if (!m_reachedAt || sentAt < *m_reachedAt)
        return std::nullopt;
    return received(c, at);
}

std::optional<Nanos> NistCalibration::received(char c, Nanos at)
{
    if (!m_markerOut || c != m_sentMarker)
        return std::nullopt;
    const Nanos roundTrip = at - m_sentAt;
    m_markerOut = false;
    m_echoed = true;
    m_missesInARow = 0;
    ++m_echoesInARow;
    if (m_calibrated || m_echoesInARow >= kEchoesToCalibrate) {
        m_calibrated = true;
        m_advance = RoundedAdvance(roundTrip / 2);
    }
    return roundTrip;
}

} // namespace tocksmith::sim
