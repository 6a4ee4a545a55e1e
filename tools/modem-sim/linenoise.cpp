#include "linenoise.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace tocksmith::sim {

using namespace std::chrono;

namespace {

// Junk inside and ahead of a line, as many bytes as these give.
constexpr std::size_t kMinJunkInside = 1, kMaxJunkInside = 3;
constexpr std::size_t kMinJunkAhead = 3, kMaxJunkAhead = 10;
constexpr std::size_t kMinMarkerJunk = 2, kMaxMarkerJunk = 6;
// A line's seconds move by one of these, within the minute.
constexpr int kShifts[] = {-2, -1, 1, 2};
constexpr int kLastSecondOfMinute = 59;
// resent-late takes the line before last in one second of this many; its
// copy goes out this far into the gap between on-time part and next text.
constexpr int kOneInResendsTheLineBeforeLast = 4;
constexpr double kEarliestLate = 0.05, kLatestLate = 0.95;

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

bool ShiftSeconds(SecondText &text, const NoiseContext &context, std::mt19937 &random, std::string &truth)
{
    if (!context.textOf)
        return false;
    std::vector<int> shifts;
    for (const int by : kShifts)
        if (ShiftedWithinMinute(context.named, by))
            shifts.push_back(by);
    const int by = shifts[Draw(random, 0, shifts.size() - 1)];
    text = context.textOf(*ShiftedWithinMinute(context.named, by));
    truth = std::string("shifted-seconds ") + (by > 0 ? "+" : "") + std::to_string(by) + " s";
    return true;
}

bool ChangeDigit(SecondText &text, std::mt19937 &random, std::string &truth)
{
    std::vector<std::size_t> digits;
    for (std::size_t i = text.lineAt; i < text.lineAt + text.lineLength; ++i)
        if (text.lead[i] >= '0' && text.lead[i] <= '9')
            digits.push_back(i);
    if (digits.empty())
        return false;
    const std::size_t at = digits[Draw(random, 0, digits.size() - 1)];
    const char was = text.lead[at];
    text.lead[at] = static_cast<char>('0' + (was - '0' + static_cast<int>(Draw(random, 1, 9))) % 10);
    truth = "digit at column " + std::to_string(at - text.lineAt) + ' ' + was + " to " + text.lead[at];
    return true;
}

bool ResendEarlierLine(SecondText &text, const NoiseContext &context, std::mt19937 &random,
                       std::string &truth)
{
    // Both drawn whether or not there is a line to resend, so that the draws
    // of a call do not hang on how it began.
    const bool beforeLast = Draw(random, 1, kOneInResendsTheLineBeforeLast) == 1;
    const double at = std::uniform_real_distribution<double>(kEarliestLate, kLatestLate)(random);
    if (context.earlier.empty())
        return false;
    const SentLine &line = context.earlier[beforeLast && context.earlier.size() > 1 ? 1 : 0];
    text.late = line.text;
    text.lateAt = at;
    truth = "resent-late the line for " + CivilText(line.named);
    return true;
}

// Both tables, in the order they are drawn.
constexpr std::span<const NoiseKindInfo> kTables[] = {kNoiseKinds, kWellShapedNoiseKinds};

std::vector<NoiseKind> Drawn(const NoiseSettings &settings, std::mt19937 &random)
{
    std::vector<NoiseKind> drawn;
    for (const std::span<const NoiseKindInfo> table : kTables)
        for (const NoiseKindInfo &info : table) {
            if (!settings.kinds.count(info.kind))
                continue;
            std::bernoulli_distribution hit(std::clamp(settings.rateOf(info.kind), 0.0, 1.0));
            if (hit(random))
                drawn.push_back(info.kind);
        }
    return drawn;
}

bool Has(const std::vector<NoiseKind> &kinds, NoiseKind kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

} // namespace

double NoiseSettings::rateOf(NoiseKind kind) const
{
    const auto own = kindRates.find(kind);
    return own != kindRates.end() ? own->second : rate;
}

std::string_view NameOf(NoiseKind kind)
{
    for (const std::span<const NoiseKindInfo> table : kTables)
        for (const NoiseKindInfo &info : table)
            if (info.kind == kind)
                return info.name;
    return {};
}

std::optional<NoiseKind> NoiseKindNamed(std::string_view name)
{
    for (const std::span<const NoiseKindInfo> table : kTables)
        for (const NoiseKindInfo &info : table)
            if (info.name == name)
                return info.kind;
    return std::nullopt;
}

std::optional<LineSecond> ShiftedWithinMinute(const LineSecond &named, int by)
{
    const sys_seconds minute = floor<minutes>(named.second);
    const int field =
        named.leapSecond ? kLastSecondOfMinute + 1 : static_cast<int>((named.second - minute).count());
    const int to = field + by;
    if (to < 0 || to > kLastSecondOfMinute)
        return std::nullopt;
    return LineSecond{minute + seconds(to), false, named.warning};
}

SecondNoise ApplyNoise(SecondText &text, const NoiseSettings &settings, std::string_view markerCharacters,
                       std::mt19937 &random, const NoiseContext &context, std::string *truth)
{
    // Whether each kind hits is drawn for every chosen kind before any damage,
    // all from the one generator in a fixed order, so a seed repeats a call.
    const std::vector<NoiseKind> drawn = Drawn(settings, random);
    std::vector<NoiseKind> missed;
    std::vector<std::string> notes;
    const auto note = [&](NoiseKind kind, bool hit, const std::string &what) {
        if (hit)
            notes.push_back(what);
        else
            missed.push_back(kind);
    };
    // What a line says comes first; the copy is of the line as it then stands,
    // before the kinds that spoil the original.
    std::string what;
    if (Has(drawn, NoiseKind::ShiftedSeconds))
        note(NoiseKind::ShiftedSeconds, ShiftSeconds(text, context, random, what), what);
    if (Has(drawn, NoiseKind::Digit))
        note(NoiseKind::Digit, ChangeDigit(text, random, what), what);
    if (Has(drawn, NoiseKind::Duplicate)) {
        text.copy = text.lead + text.onTime;
        note(NoiseKind::Duplicate, true, "duplicate");
    }
    for (const NoiseKind kind : drawn) {
        switch (kind) {
        case NoiseKind::Junk: InsertJunk(text, random); break;
        case NoiseKind::MarkerJunk: InsertMarkerJunk(text, markerCharacters, random); break;
        case NoiseKind::StrayMarker:
            text.lead[text.lineAt + Draw(random, 0, text.lineLength - 1)] =
                MarkerCharacter(markerCharacters, random);
            break;
        case NoiseKind::LostLineEnd: LoseLineEnd(text, random); break;
        case NoiseKind::LostMarker: text.onTime.erase(0, 1); break;
        case NoiseKind::ShiftedSeconds:
        case NoiseKind::Digit:
        case NoiseKind::Duplicate:
        case NoiseKind::ResentLate: break;
        }
    }
    if (Has(drawn, NoiseKind::ResentLate))
        note(NoiseKind::ResentLate, ResendEarlierLine(text, context, random, what), what);

    SecondNoise hits;
    for (const NoiseKind kind : drawn)
        if (!Has(missed, kind))
            hits.push_back(kind);
    if (truth) {
        truth->clear();
        for (const std::string &n : notes)
            *truth += (truth->empty() ? "" : ", ") + n;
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
