#include "callevidence.h"

#include <algorithm>

namespace tocksmith {

namespace {

using namespace std::chrono;

double Seconds(nanoseconds span)
{
    return duration<double>(span).count();
}

} // namespace

std::optional<FramedLine> CallEvidence::add(const CountedSecond &second)
{
    const FramedLine &line = second.line;
    std::optional<std::size_t> joined;
    double time = 0;
    for (std::size_t g = 0; g < m_groups.size() && !joined; ++g) {
        const Second &first = m_groups[g].front();
        const Second &newest = m_groups[g].back();
        const nanoseconds sinceFirst = line.arrival.elapsed - first.line.arrival.elapsed;
        const double candidate = double(SecondsBetween(first.line.time, line.time)) - Seconds(sinceFirst);
        const nanoseconds sinceNewest = line.arrival.elapsed - newest.line.arrival.elapsed;
        const nanoseconds limit =
            std::min<nanoseconds>(kAgreementLimit + MaxSlew(sinceNewest), kAgreementCap);
        if (std::abs(candidate - newest.timeSeconds) <= Seconds(limit)) {
            joined = g;
            time = candidate;
        }
    }
    if (!joined) {
        joined = m_groups.size();
        m_groups.emplace_back();
    }
    Group &group = m_groups[*joined];
    group.push_back({line, time, second.confirmed(),
                     second.previous ? std::optional(second.previous->time.leap) : std::nullopt});

    if (!m_settled && second.confirmed()) {
        std::size_t others = 0;
        std::size_t strongestOther = 0;
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            if (g == *joined)
                continue;
            others += m_groups[g].size();
            strongestOther = std::max(strongestOther, m_groups[g].size());
        }
        const std::size_t lead = kLeadSeconds + std::min<std::size_t>(kDoubtSeconds, others);
        if (group.size() >= strongestOther + lead)
            m_settled = joined;
    }

    m_offered.reset();
    if (m_settled != joined || !LeapCorroborated(group.back()))
        return std::nullopt;
    m_offered = *joined;
    return line;
}

bool CallEvidence::LeapCorroborated(const Second &second)
{
    return second.confirmed && second.previousLeap == second.line.time.leap;
}

void CallEvidence::markSent()
{
    if (m_offered)
        m_groups[*m_offered].back().sent = true;
}

int CallEvidence::calibratedSeconds() const
{
    if (!m_settled)
        return 0;
    const Group &group = m_groups[*m_settled];
    return int(std::count_if(group.begin(), group.end(),
                             [](const Second &s) { return s.confirmed && s.line.calibrated; }));
}

int CallEvidence::gatheredSeconds() const
{
    int most = 0;
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const Group &group = m_groups[g];
        const int confirmed =
            int(std::count_if(group.begin(), group.end(), [](const Second &s) { return s.confirmed; }));
        if (m_settled == g)
            return confirmed;
        most = std::max(most, confirmed);
    }
    return most;
}

int CallEvidence::sentSeconds() const
{
    if (!m_settled)
        return 0;
    const Group &group = m_groups[*m_settled];
    return int(std::count_if(group.begin(), group.end(), [](const Second &s) { return s.sent; }));
}

std::optional<GatheredTime> CallEvidence::result(bool fromSent) const
{
    if (!m_settled)
        return std::nullopt;
    std::vector<const Second *> all;
    std::vector<const Second *> calibrated;
    for (const Second &second : m_groups[*m_settled]) {
        if (!second.confirmed || (fromSent && !second.sent))
            continue;
        all.push_back(&second);
        if (second.line.calibrated)
            calibrated.push_back(&second);
    }
    const bool isCalibrated = int(calibrated.size()) >= kCalibratedSeconds;
    const std::vector<const Second *> &used = isCalibrated ? calibrated : all;
    if (used.empty())
        return std::nullopt;
    std::vector<double> times;
    for (const Second *second : used)
        times.push_back(second->timeSeconds);

    GatheredTime gathered;
    gathered.last = used.back()->line;
    // The newest warning that the line before it shares.
    for (auto second = used.rbegin(); second != used.rend(); ++second) {
        if (LeapCorroborated(**second)) {
            gathered.last.time.leap = (*second)->line.time.leap;
            break;
        }
    }
    gathered.calibrated = isCalibrated;
    const auto assumed = [](const LineTime &time) { return time.advanceMs ? time.advanceMs : time.delayMs; };
    gathered.assumedDelayMs = assumed(gathered.last.time);
    gathered.everySecondCalibrated = calibrated.size() == used.size();
    for (auto second = used.rbegin(); second != used.rend(); ++second) {
        if (!(*second)->line.calibrated) {
            gathered.assumedDelayMs = assumed((*second)->line.time);
            break;
        }
    }
    gathered.filtered = FilterOffsets(times);
    gathered.shift =
        duration_cast<nanoseconds>(duration<double>(gathered.filtered.offset - used.back()->timeSeconds));
    // The filter averaged times against the elapsed clock; the offset is
    // the one against the system clock at the newest marker, moved as far.
    gathered.filtered.offset = gathered.last.sample().offsetSeconds() + Seconds(gathered.shift);
    return gathered;
}

} // namespace tocksmith
