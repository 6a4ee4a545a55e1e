#include "linenoise.h"

#include <algorithm>

namespace tocksmith::sim {

namespace {

// Junk inside and ahead of a line, as many bytes as these give.
constexpr std::size_t kMinJunkInside = 1, kMaxJunkInside = 3;
constexpr std::size_t kMinJunkAhead = 3, kMaxJunkAhead = 10;
constexpr std::size_t kMinMarkerJunk = 2, kMaxMarkerJunk = 6;

std::size_t Draw(std::mt19937 &random, std::size_t low, std::size_t high)
{
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

std::string Junk(std::size_t count, std::mt19937 &random)
{
    // Never the marker, a line end, NUL or the XON/XOFF flow-control bytes.
    static const std::string_view banned("*\r\n\0\x11\x13", 6);
    std::uniform_int_distribution<int> byte(1, 255);
    std::string out;
    while (out.size() < count) {
        const char c = static_cast<char>(byte(random));
        if (banned.find(c) == std::string_view::npos)
            out += c;
    }
    return out;
}

char MarkerCharacter(std::string_view markerCharacters, std::mt19937 &random)
{
    return markerCharacters[Draw(random, 0, markerCharacters.size() - 1)];
}

void InsertJunk(SecondText &text, std::mt19937 &random)
{
    for (std::size_t n = Draw(random, kMinJunkInside, kMaxJunkInside); n > 0; --n) {
        text.lead.insert(text.lineAt + Draw(random, 0, text.lineLength), Junk(1, random));
        ++text.lineLength;
    }
    const std::string ahead = Junk(Draw(random, kMinJunkAhead, kMaxJunkAhead), random);
    text.lead.insert(0, ahead);
    text.lineAt += ahead.size();
}

void InsertMarkerJunk(SecondText &text, std::string_view markerCharacters, std::mt19937 &random)
{
    std::string junk = Junk(Draw(random, kMinMarkerJunk, kMaxMarkerJunk), random);
    junk[Draw(random, 0, junk.size() - 1)] = MarkerCharacter(markerCharacters, random);
    text.lead.insert(text.lineAt, junk);
    text.lineAt += junk.size();
}

void LoseLineEnd(SecondText &text, std::mt19937 &random)
{
    // Every CR and LF of the second, the on-time character too when it is a
    // line end (TF.583's LF): losing it loses the second's marker.
    std::vector<std::pair<std::string *, std::size_t>> ends;
    for (std::size_t i = 0; i < text.lead.size(); ++i)
        if (text.lead[i] == '\r' || text.lead[i] == '\n')
            ends.emplace_back(&text.lead, i);
    for (std::size_t i = 0; i < text.onTime.size(); ++i)
        if (text.onTime[i] == '\r' || text.onTime[i] == '\n')
            ends.emplace_back(&text.onTime, i);
    if (ends.empty())
        return;
    const auto [part, at] = ends[Draw(random, 0, ends.size() - 1)];
    part->erase(at, 1);
    if (part == &text.lead && at < text.lineAt)
        --text.lineAt;
}

} // namespace

std::string_view NameOf(NoiseKind kind)
{
    for (const NoiseKindInfo &info : kNoiseKinds)
        if (info.kind == kind)
            return info.name;
    return {};
}

std::optional<NoiseKind> NoiseKindNamed(std::string_view name)
{
    for (const NoiseKindInfo &info : kNoiseKinds)
        if (info.name == name)
            return info.kind;
    return std::nullopt;
}

SecondNoise ApplyNoise(SecondText &text, const NoiseSettings &settings, std::string_view markerCharacters,
                       std::mt19937 &random)
{
    SecondNoise hits;
    // Whether each kind hits is drawn for every chosen kind before any damage,
    // all from the one generator in a fixed order, so a seed repeats a call.
    std::bernoulli_distribution hit(std::clamp(settings.rate, 0.0, 1.0));
    for (const NoiseKindInfo &info : kNoiseKinds)
        if (settings.kinds.count(info.kind) && hit(random))
            hits.push_back(info.kind);
    for (const NoiseKind kind : hits) {
        switch (kind) {
        case NoiseKind::Junk: InsertJunk(text, random); break;
        case NoiseKind::MarkerJunk: InsertMarkerJunk(text, markerCharacters, random); break;
        case NoiseKind::StrayMarker:
            text.lead[text.lineAt + Draw(random, 0, text.lineLength - 1)] =
                MarkerCharacter(markerCharacters, random);
            break;
        case NoiseKind::LostLineEnd: LoseLineEnd(text, random); break;
        case NoiseKind::LostMarker: text.onTime.erase(0, 1); break;
        }
    }
    return hits;
}

std::string Describe(const SecondNoise &noise)
{
    if (noise.empty())
        return "clean";
    std::string text;
    for (const NoiseKind kind : noise)
        text += (text.empty() ? "" : "+") + std::string(NameOf(kind));
    return text;
}

} // namespace tocksmith::sim
