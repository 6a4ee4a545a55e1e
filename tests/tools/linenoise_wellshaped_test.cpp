// The kinds of line noise that leave every line well-shaped (a line moved by
// a second or two, a digit changed, a line sent twice, an earlier line sent
// again late), on one second of NIST, USNO and TF.583 output, judged against
// the clean second and against the reference reading of the lines. Each must
// give lines that pass every check a line can have on its own (so that only
// its neighbours can tell), change nothing else, and say in its truth what it
// did, for the tests and the benchmark that judge a caller by it.
#include "linenoise.h"
#include "serviceformat.h"
#include "timecodereference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>

namespace tocksmith::sim {
namespace {

using namespace std::chrono;

constexpr Service kServices[] = {Service::Nist, Service::Usno, Service::Tf583};

// The seconds a line is tried at: inside a minute, at both of its ends, and
// the leap second at the end of 2016 with the second before it.
const SysSeconds kMinute = sys_days(2026y / 12 / 15) + 17h + 4min;
const SysSeconds kLeapDayEnd = sys_days(2016y / 12 / 31) + 23h + 59min + 59s;
const LineSecond kSeconds[] = {
    {kMinute + 9s},
    {kMinute},
    {kMinute + 1s},
    {kMinute + 58s},
    {kMinute + 59s},
    {kLeapDayEnd, false, LeapWarning::Insert},
    {kLeapDayEnd, true, LeapWarning::Insert},
};

struct ServiceColumns {
    Service service;
    std::size_t seconds;               // the two digits of the seconds, in the line
    std::size_t fragment, fragmentEnd; // TF.583's text fragment, which follows its second
};
// clang-format off
constexpr ServiceColumns kColumns[] = {
    {Service::Nist, 21, 0, 0},
    {Service::Usno, 14, 0, 0},
    {Service::Tf583, 17, 62, 77},
};
// clang-format on

const ServiceColumns &ColumnsOf(Service service)
{
    for (const ServiceColumns &columns : kColumns)
        if (columns.service == service)
            return columns;
    return kColumns[0];
}

SecondText TextOf(Service service, const LineSecond &named)
{
    return FormatOf(service).second(named, kNistAdvance, '*');
}

NoiseContext ContextOf(Service service, const LineSecond &named)
{
    NoiseContext context{named, [service](const LineSecond &other) { return TextOf(service, other); }, {}};
    for (const seconds back : {1s, 2s}) {
        const SecondText earlier = TextOf(service, LineSecond{named.second - back, false, named.warning});
        context.earlier.push_back({LineSecond{named.second - back}, earlier.lead + earlier.onTime});
    }
    return context;
}

std::string LineOf(const SecondText &text)
{
    return text.lead.substr(text.lineAt, text.lineLength);
}

// The reference reading of a whole line, as the capture demands it.
std::optional<fuzz::CivilTime> ReferenceTime(Service service, const std::string &line)
{
    switch (service) {
    case Service::Nist: return fuzz::ReferenceNistLine(line);
    case Service::Usno: return fuzz::ReferenceUsnoLine(line);
    case Service::Tf583: return fuzz::ReferenceTf583Line(line);
    }
    return std::nullopt;
}

std::string ShapeOf(std::string text)
{
    for (char &c : text)
        if (c >= '0' && c <= '9')
            c = '9';
    return text;
}

TEST(LineNoise, ShiftedSecondsNameAnotherSecondOfTheMinuteInASoundLine)
{
    const NoiseSettings settings{{NoiseKind::ShiftedSeconds}, 1.0};
    for (const Service service : kServices) {
        const ServiceColumns &columns = ColumnsOf(service);
        for (const LineSecond &named : kSeconds) {
            SCOPED_TRACE(std::string(FormatOf(service).name) + ' ' + CivilText(named));
            const SecondText clean = TextOf(service, named);
            const auto cleanTime = ReferenceTime(service, LineOf(clean));
            ASSERT_TRUE(cleanTime);
            std::mt19937 random(5);
            std::map<int, int> shifts;
            for (int draw = 0; draw < 80 && !testing::Test::HasFailure(); ++draw) {
                SecondText noisy = clean;
                std::string truth;
                EXPECT_EQ(ApplyNoise(noisy, settings, "*#", random, ContextOf(service, named), &truth),
                          SecondNoise{NoiseKind::ShiftedSeconds});
                const std::string line = LineOf(noisy);
                const auto time = ReferenceTime(service, line);
                ASSERT_TRUE(time) << line;
                const int by = time->second - cleanTime->second;
                ++shifts[by];
                EXPECT_TRUE(by == -2 || by == -1 || by == 1 || by == 2) << line;
                EXPECT_EQ(truth,
                          std::string("shifted-seconds ") + (by > 0 ? "+" : "") + std::to_string(by) + " s");
                // Within the minute, never onto a leap second.
                EXPECT_EQ(time->minute, cleanTime->minute);
                EXPECT_LE(time->second, 59);
                // Only the seconds (and TF.583's fragment of that second) differ.
                ASSERT_EQ(line.size(), LineOf(clean).size());
                for (std::size_t i = 0; i < line.size(); ++i) {
                    if (line[i] != LineOf(clean)[i]) {
                        EXPECT_TRUE(i == columns.seconds || i == columns.seconds + 1
                                    || (i >= columns.fragment && i < columns.fragmentEnd))
                            << "column " << i << ": " << line;
                    }
                }
                // The rest of the second goes out as it would, marker and line ends.
                EXPECT_EQ(noisy.lead.substr(0, noisy.lineAt), clean.lead.substr(0, clean.lineAt));
                EXPECT_EQ(noisy.lead.substr(noisy.lineAt + noisy.lineLength),
                          clean.lead.substr(clean.lineAt + clean.lineLength));
                EXPECT_EQ(noisy.onTime, clean.onTime);
                EXPECT_TRUE(noisy.copy.empty() && noisy.late.empty());
            }
            // Every shift the minute allows turns up.
            const int field = named.leapSecond ? 60 : cleanTime->second;
            for (const int by : {-2, -1, 1, 2})
                EXPECT_EQ(shifts.count(by) > 0, field + by >= 0 && field + by <= 59) << by;
        }
    }
}

TEST(LineNoise, ShiftWithinTheMinute)
{
    struct Case {
        LineSecond named;
        int by;
        std::optional<LineSecond> shifted;
    };
    // clang-format off
    const Case cases[] = {
        {{kMinute + 9s}, 2, LineSecond{kMinute + 11s}},
        {{kMinute + 9s}, -2, LineSecond{kMinute + 7s}},
        {{kMinute + 1s}, -1, LineSecond{kMinute}},
        {{kMinute + 1s}, -2, std::nullopt},
        {{kMinute + 58s}, 1, LineSecond{kMinute + 59s}},
        {{kMinute + 58s}, 2, std::nullopt},
        // The leap second is its minute's 60th; none is moved onto it.
        {{kLeapDayEnd, true, LeapWarning::Insert}, -1, LineSecond{kLeapDayEnd, false, LeapWarning::Insert}},
        {{kLeapDayEnd, true, LeapWarning::Insert}, -2, LineSecond{kLeapDayEnd - 1s, false, LeapWarning::Insert}},
        {{kLeapDayEnd, true, LeapWarning::Insert}, 1, std::nullopt},
        {{kLeapDayEnd, false, LeapWarning::Insert}, 1, std::nullopt},
        {{kLeapDayEnd + 2s}, -1, LineSecond{kLeapDayEnd + 1s}},
    };
    // clang-format on
    for (const Case &c : cases)
        EXPECT_EQ(ShiftedWithinMinute(c.named, c.by), c.shifted) << CivilText(c.named) << ' ' << c.by;
}

TEST(LineNoise, DigitChangesOneDigitAndKeepsTheLineShape)
{
    const NoiseSettings settings{{NoiseKind::Digit}, 1.0};
    for (const Service service : kServices) {
        SCOPED_TRACE(FormatOf(service).name);
        const SecondText clean = TextOf(service, kSeconds[0]);
        const std::string cleanLine = LineOf(clean);
        std::mt19937 random(9);
        std::map<std::size_t, int> columns;
        int stillRead = 0;
        for (int draw = 0; draw < 400 && !testing::Test::HasFailure(); ++draw) {
            SecondText noisy = clean;
            std::string truth;
            EXPECT_EQ(ApplyNoise(noisy, settings, "*#", random, ContextOf(service, kSeconds[0]), &truth),
                      SecondNoise{NoiseKind::Digit});
            const std::string line = LineOf(noisy);
            ASSERT_EQ(line.size(), cleanLine.size());
            EXPECT_EQ(ShapeOf(line), ShapeOf(cleanLine));
            std::size_t changed = 0, at = 0;
            for (std::size_t i = 0; i < line.size(); ++i)
                if (line[i] != cleanLine[i]) {
                    ++changed;
                    at = i;
                }
            ASSERT_EQ(changed, 1u) << line;
            ++columns[at];
            EXPECT_EQ(truth,
                      "digit at column " + std::to_string(at) + ' ' + cleanLine[at] + " to " + line[at]);
            EXPECT_EQ(noisy.lead.substr(0, noisy.lineAt), clean.lead.substr(0, clean.lineAt));
            EXPECT_EQ(noisy.onTime, clean.onTime);
            EXPECT_TRUE(noisy.copy.empty() && noisy.late.empty());
            stillRead += ReferenceTime(service, line).has_value();
        }
        // Any digit of the line may change; many such lines still read as a
        // time, which only the lines around them can show to be wrong.
        EXPECT_EQ(columns.size(),
                  static_cast<std::size_t>(std::count_if(cleanLine.begin(), cleanLine.end(),
                                                         [](char c) { return c >= '0' && c <= '9'; })));
        EXPECT_GT(stillRead, 40) << stillRead;
    }
}

TEST(LineNoise, DuplicateSendsTheLineAgainRightAfterItsOnTimePart)
{
    for (const Service service : kServices) {
        SCOPED_TRACE(FormatOf(service).name);
        const NoiseContext context = ContextOf(service, kSeconds[0]);
        const SecondText clean = TextOf(service, kSeconds[0]);
        std::mt19937 random(3);
        SecondText noisy = clean;
        std::string truth;
        EXPECT_EQ(ApplyNoise(noisy, {{NoiseKind::Duplicate}, 1.0}, "*#", random, context, &truth),
                  SecondNoise{NoiseKind::Duplicate});
        EXPECT_EQ(truth, "duplicate");
        EXPECT_EQ(noisy.lead, clean.lead);
        EXPECT_EQ(noisy.onTime, clean.onTime);
        EXPECT_EQ(noisy.copy, clean.lead + clean.onTime);
        EXPECT_TRUE(noisy.late.empty());

        // The copy is of the line as the kinds that change what it says left
        // it, and the kinds that spoil the original leave the copy alone.
        std::vector<std::string> shiftedTexts;
        for (const int by : {-2, -1, 1, 2}) {
            const SecondText shifted = TextOf(service, *ShiftedWithinMinute(kSeconds[0], by));
            shiftedTexts.push_back(shifted.lead + shifted.onTime);
        }
        const NoiseSettings settings{{NoiseKind::ShiftedSeconds, NoiseKind::Duplicate, NoiseKind::Junk,
                                      NoiseKind::LostMarker},
                                     1.0};
        for (int draw = 0; draw < 50; ++draw) {
            SecondText both = clean;
            EXPECT_EQ(ApplyNoise(both, settings, "*#", random, context).size(), 4u);
            EXPECT_NE(std::find(shiftedTexts.begin(), shiftedTexts.end(), both.copy), shiftedTexts.end())
                << both.copy;
            EXPECT_GT(both.lead.size(), clean.lead.size());
            EXPECT_EQ(both.onTime, clean.onTime.substr(1));
        }
    }
}

TEST(LineNoise, ResentLateSendsAnEarlierCleanLineInTheGapBeforeTheNext)
{
    for (const Service service : kServices) {
        SCOPED_TRACE(FormatOf(service).name);
        const NoiseContext context = ContextOf(service, kSeconds[0]);
        const SecondText clean = TextOf(service, kSeconds[0]);
        std::mt19937 random(13);
        const NoiseSettings settings{{NoiseKind::ResentLate, NoiseKind::ShiftedSeconds}, 1.0};
        int previous = 0, beforeLast = 0;
        for (int draw = 0; draw < 200 && !testing::Test::HasFailure(); ++draw) {
            SecondText noisy = clean;
            std::string truth;
            EXPECT_EQ(ApplyNoise(noisy, settings, "*#", random, context, &truth),
                      (SecondNoise{NoiseKind::ShiftedSeconds, NoiseKind::ResentLate}));
            // The earlier line whole and clean, shift or no shift of this one.
            const int back = noisy.late == context.earlier[0].text ? 1
                : noisy.late == context.earlier[1].text            ? 2
                                                                   : 0;
            ASSERT_NE(back, 0) << noisy.late;
            ++(back == 1 ? previous : beforeLast);
            EXPECT_TRUE(
                truth.ends_with(", resent-late the line for " + CivilText(context.earlier[back - 1].named)))
                << truth;
            EXPECT_GE(noisy.lateAt, 0.05);
            EXPECT_LE(noisy.lateAt, 0.95);
            EXPECT_EQ(noisy.onTime, clean.onTime);
            EXPECT_TRUE(noisy.copy.empty());
        }
        // Mostly the line just before, now and then the one before it.
        EXPECT_GT(previous, 2 * beforeLast);
        EXPECT_GT(beforeLast, 20);

        // The first second of a call has nothing to resend: no hit.
        SecondText first = clean;
        std::string truth = "left over";
        NoiseContext none = context;
        none.earlier.clear();
        EXPECT_TRUE(ApplyNoise(first, {{NoiseKind::ResentLate}, 1.0}, "*#", random, none, &truth).empty());
        EXPECT_TRUE(truth.empty());
        EXPECT_TRUE(first.late.empty());
        EXPECT_EQ(first.lead + first.onTime, clean.lead + clean.onTime);
    }
}

TEST(LineNoise, AKindsOwnRateStandsBesideTheRateOfTheOthers)
{
    // Seconds shifted on half the lines, every other kind at 5 %.
    NoiseSettings settings;
    for (const auto &table :
         {std::span<const NoiseKindInfo>(kNoiseKinds), std::span<const NoiseKindInfo>(kWellShapedNoiseKinds)})
        for (const NoiseKindInfo &info : table)
            settings.kinds.insert(info.kind);
    settings.kindRates[NoiseKind::ShiftedSeconds] = 0.5;
    EXPECT_EQ(settings.rateOf(NoiseKind::ShiftedSeconds), 0.5);
    EXPECT_EQ(settings.rateOf(NoiseKind::Digit), kDefaultNoiseRate);

    constexpr int kSecondsDrawn = 3000;
    std::mt19937 random(17);
    std::map<NoiseKind, int> seen;
    for (int second = 0; second < kSecondsDrawn; ++second) {
        SecondText text = TextOf(Service::Nist, kSeconds[0]);
        for (const NoiseKind kind :
             ApplyNoise(text, settings, "*#", random, ContextOf(Service::Nist, kSeconds[0])))
            ++seen[kind];
    }
    for (const NoiseKind kind : settings.kinds) {
        const double share = double(seen[kind]) / kSecondsDrawn;
        const double rate = settings.rateOf(kind);
        EXPECT_NEAR(share, rate, rate / 5) << NameOf(kind);
    }

    // A kind at its own rate of 1 among others at none hits alone, every second.
    const NoiseSettings alone{{NoiseKind::Junk, NoiseKind::Digit}, 0.0, {{NoiseKind::Digit, 1.0}}};
    for (int second = 0; second < 20; ++second) {
        SecondText text = TextOf(Service::Usno, kSeconds[0]);
        EXPECT_EQ(ApplyNoise(text, alone, "*#", random), SecondNoise{NoiseKind::Digit});
    }
}

// Every kind together, seconds one after another as a call has them, each
// resendable once sent: a seed repeats the damage, another seed does not.
TEST(LineNoise, EveryKindTogetherRepeatsWithItsSeed)
{
    const auto run = [](unsigned seed) {
        NoiseSettings all;
        for (const std::span<const NoiseKindInfo> table :
             {std::span<const NoiseKindInfo>(kNoiseKinds),
              std::span<const NoiseKindInfo>(kWellShapedNoiseKinds)})
            for (const NoiseKindInfo &info : table)
                all.kinds.insert(info.kind);
        all.rate = 0.3;
        std::mt19937 random(seed);
        std::vector<SentLine> sent;
        std::string out;
        for (int second = 0; second < 60; ++second) {
            const LineSecond named{kMinute + seconds(second)};
            SecondText text = TextOf(Service::Tf583, named);
            const SentLine clean{named, text.lead + text.onTime};
            NoiseContext context{named, [](const LineSecond &other) { return TextOf(Service::Tf583, other); },
                                 sent};
            std::string truth;
            out += Describe(ApplyNoise(text, all, "*#", random, context, &truth)) + ' ' + truth + ':'
                + text.lead + text.onTime + text.copy + text.late + std::to_string(text.lateAt) + '\n';
            sent.insert(sent.begin(), clean);
        }
        return out;
    };
    EXPECT_EQ(run(11), run(11));
    EXPECT_NE(run(11), run(12));
}

} // namespace
} // namespace tocksmith::sim
