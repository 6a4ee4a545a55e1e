// Noise on the telephone line, as it damages one second of a time service's
// output. It is kept apart from the service and from any clock so that each
// kind can be checked byte by byte: the service hands over a second's text
// and the one generator, and gets the text back damaged with a note of what
// hit it, which the log then shows as the truth for that second.
//
// The kinds that spoil a line, which a caller's line framing must survive
// (--fault noise mixes these):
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
// The kinds that leave every line well-shaped, with its marker, so that no
// check of a line on its own can catch them, only its neighbours can; two
// of them agreeing (a copy of the line before plus a line moved by the same
// second) are the hardest case a capture meets:
//   shifted-seconds  the line names a second 1 or 2 s off, within its
//                  minute, every other field as that second's line has it;
//   digit          one digit of the line changed to another digit;
//   duplicate      the second's line (as the kinds above left it) sent again
//                  right after its on-time part, with its marker;
//   resent-late    the line of the second before (now and then the one
//                  before that), whole and clean, sent again at a random
//                  moment between this second's on-time part and the next
//                  second's text.
// Each chosen kind hits a second with its rate's probability, drawn for
// every kind every second in the order of the two tables below, so the same
// seed damages the same seconds of a call the same way. A kind that cannot
// hit (no earlier line to resend yet) is not recorded as a hit.
#pragma once

#include "timecode.h"

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tocksmith::sim {

enum class NoiseKind {
    Junk,
    MarkerJunk,
    StrayMarker,
    LostLineEnd,
    LostMarker,
    ShiftedSeconds,
    Digit,
    Duplicate,
    ResentLate,
};

struct NoiseKindInfo {
    NoiseKind kind;
    std::string_view name;
};
// The kinds that spoil a line, in the order they are drawn and applied;
// --fault noise mixes them.
inline constexpr NoiseKindInfo kNoiseKinds[] = {
    {NoiseKind::Junk, "junk"},
    {NoiseKind::MarkerJunk, "marker-junk"},
    {NoiseKind::StrayMarker, "stray-marker"},
    {NoiseKind::LostLineEnd, "lost-line-end"},
    {NoiseKind::LostMarker, "lost-marker"},
};
// The kinds that leave lines well-shaped, drawn after those. The line's own
// text is changed before the kinds above spoil it, and the copies are made
// of the line as these left it.
inline constexpr NoiseKindInfo kWellShapedNoiseKinds[] = {
    {NoiseKind::ShiftedSeconds, "shifted-seconds"},
    {NoiseKind::Digit, "digit"},
    {NoiseKind::Duplicate, "duplicate"},
    {NoiseKind::ResentLate, "resent-late"},
};

std::string_view NameOf(NoiseKind kind);
std::optional<NoiseKind> NoiseKindNamed(std::string_view name);

// With all kinds at this rate about four seconds in five are clean.
inline constexpr double kDefaultNoiseRate = 0.05;

struct NoiseSettings {
    std::set<NoiseKind> kinds; // none: a clean line
    double rate = kDefaultNoiseRate;
    // A kind's own rate, in place of `rate`.
    std::map<NoiseKind, double> kindRates{};

    bool on() const { return !kinds.empty(); }
    double rateOf(NoiseKind kind) const;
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
    // Whole lines that noise sends besides: `copy` right after the on-time
    // part, `late` at `lateAt` of the way from the on-time part to the next
    // second's text (0 to 1). Empty without duplicate and resent-late.
    std::string copy{};
    std::string late{};
    double lateAt = 0;
};

// A second's text as it left the service before noise, kept so that noise
// can send it again.
struct SentLine {
    LineSecond named;
    std::string text; // lead and on-time part together
};

// What the well-shaped kinds need besides the second's text.
struct NoiseContext {
    LineSecond named; // the second the text names
    // The text of another second, as the service would send it in place of
    // this one (the same advance and marker); none: shifted-seconds cannot hit.
    std::function<SecondText(const LineSecond &)> textOf;
    // The seconds sent before, the latest first; resent-late takes one of the
    // first two.
    std::vector<SentLine> earlier;
};

// The kinds that hit, in the order of kNoiseKinds, then kWellShapedNoiseKinds.
using SecondNoise = std::vector<NoiseKind>;

// Damages `text` as the settings draw it. markerCharacters: what noise puts in
// as false markers. truth, when given, gets what the well-shaped kinds did
// ("shifted-seconds +2 s, digit at column 18 4 to 7, resent-late the line
// for 2026-12-16 07:30:00"), empty when none of them hit.
SecondNoise ApplyNoise(SecondText &text, const NoiseSettings &settings, std::string_view markerCharacters,
                       std::mt19937 &random, const NoiseContext &context = {}, std::string *truth = nullptr);
// The second `by` seconds from `named` within its minute (23:59:60 counts as
// its minute's 60th), or none when that leaves the minute or is 23:59:60.
std::optional<LineSecond> ShiftedWithinMinute(const LineSecond &named, int by);
// "clean", or the kinds joined by "+".
std::string Describe(const SecondNoise &noise);

} // namespace tocksmith::sim
