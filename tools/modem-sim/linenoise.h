// Noise on the telephone line, as it damages one second of a time service's
// output. It is kept apart from the service and from any clock so that each
// kind can be checked byte by byte: the service hands over a second's text
// and the one generator, and gets the text back damaged with a note of what
// hit it, which the log then shows as the truth for that second.
//
// The kinds are those a caller's line framing must survive:
//   junk           bytes before and inside the line, never "*", CR, LF, NUL,
//                  XON or XOFF, so that the line is spoilt but every marker
//                  still belongs to its own second;
//   marker-junk    a few bytes right ahead of the line with a marker
//                  character among them ("#5!x" before "61389 ...");
//   stray-marker   one byte of the line replaced by a marker character;
//   lost-line-end  one CR or LF of the second lost; TF.583's on-time LF
//                  is one of them, and losing it loses the marker;
//   lost-marker    the on-time character never arrives (USNO's "*" line
//                  comes as a bare CR LF, TF.583's line has no LF).
// Each chosen kind hits a second with the rate's probability, drawn for
// every kind every second in the order above, so the same seed damages the
// same seconds of a call the same way.
#pragma once

#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tocksmith::sim {

enum class NoiseKind { Junk, MarkerJunk, StrayMarker, LostLineEnd, LostMarker };

struct NoiseKindInfo {
    NoiseKind kind;
    std::string_view name;
};
// In the order they are drawn and applied.
inline constexpr NoiseKindInfo kNoiseKinds[] = {
    {NoiseKind::Junk, "junk"},
    {NoiseKind::MarkerJunk, "marker-junk"},
    {NoiseKind::StrayMarker, "stray-marker"},
    {NoiseKind::LostLineEnd, "lost-line-end"},
    {NoiseKind::LostMarker, "lost-marker"},
};

std::string_view NameOf(NoiseKind kind);
std::optional<NoiseKind> NoiseKindNamed(std::string_view name);

// With all kinds at this rate about four seconds in five are clean.
inline constexpr double kDefaultNoiseRate = 0.05;

struct NoiseSettings {
    std::set<NoiseKind> kinds; // none: a clean line
    double rate = kDefaultNoiseRate;

    bool on() const { return !kinds.empty(); }
};

// What a service sends for one second: `lead` goes out ahead of the on-time
// instant and holds the time-code line at [lineAt, lineAt + lineLength) (a
// TF.583 line without its closing "*" or "#"); `onTime` goes out at the
// instant, its first character the on-time one.
struct SecondText {
    std::string lead;
    std::size_t lineAt = 0;
    std::size_t lineLength = 0;
    std::string onTime;
};

// The kinds that hit, in the order of kNoiseKinds.
using SecondNoise = std::vector<NoiseKind>;

// Damages `text` as the settings draw it. markerCharacters: what noise puts in
// as false markers.
SecondNoise ApplyNoise(SecondText &text, const NoiseSettings &settings, std::string_view markerCharacters,
                       std::mt19937 &random);
// "clean", or the kinds joined by "+".
std::string Describe(const SecondNoise &noise);

} // namespace tocksmith::sim
