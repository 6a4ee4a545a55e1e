// Each kind of line noise on one second of NIST, USNO and TF.583 output, judged
// against the clean second: what it may damage, and that it damages nothing
// else. The noise is the simulator's truth for the capture tests, so a kind
// that spilled into another (a junk byte that is a marker, a lost line end
// that took the marker) would make those tests judge wrongly.
#include "linenoise.h"
#include "serviceformat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tocksmith::sim {
namespace {

using namespace std::chrono;

const SysSeconds kSecond = sys_days(2026y / 12 / 15) + 17h + 4min + 9s;

SecondText CleanSecond(Service service)
{
    return FormatOf(service).second(LineSecond{kSecond}, kNistAdvance, '*');
}

bool IsSubsequence(const std::string &part, const std::string &whole)
{
    auto at = whole.begin();
    for (const char c : part) {
        at = std::find(at, whole.end(), c);
        if (at == whole.end())
            return false;
        ++at;
    }
    return true;
}

std::size_t CountOf(const std::string &text, std::string_view characters)
{
    return std::count_if(text.begin(), text.end(),
                         [&](char c) { return characters.find(c) != std::string_view::npos; });
}

// What may differ between a clean second and the same second after one kind.
void ExpectOnly(NoiseKind kind, const SecondText &clean, const SecondText &noisy)
{
    const std::string cleanLine = clean.lead.substr(clean.lineAt, clean.lineLength);
    const std::string noisyLine = noisy.lead.substr(noisy.lineAt, noisy.lineLength);
    switch (kind) {
    case NoiseKind::Junk: {
        EXPECT_EQ(noisy.onTime, clean.onTime);
        EXPECT_TRUE(IsSubsequence(clean.lead, noisy.lead));
        const std::size_t added = noisy.lead.size() - clean.lead.size();
        EXPECT_GE(added, 4u);
        EXPECT_LE(added, 13u);
        // No marker character but the line's own (TF.583's flag), no NUL, XON, XOFF.
        EXPECT_EQ(CountOf(noisy.lead, "*"), CountOf(clean.lead, "*"));
        EXPECT_EQ(noisy.lead.find_first_of(std::string("\0\x11\x13", 3)), std::string::npos);
        EXPECT_EQ(CountOf(noisy.lead, "\r\n"), CountOf(clean.lead, "\r\n"));
        EXPECT_TRUE(noisy.lead.ends_with(clean.lead.substr(clean.lineAt + clean.lineLength)));
        break;
    }
    case NoiseKind::MarkerJunk: {
        EXPECT_EQ(noisy.onTime, clean.onTime);
        EXPECT_EQ(noisyLine, cleanLine);
        const std::string ahead = noisy.lead.substr(clean.lineAt, noisy.lineAt - clean.lineAt);
        EXPECT_GE(ahead.size(), 2u);
        EXPECT_LE(ahead.size(), 6u);
        EXPECT_GE(CountOf(ahead, "*#"), 1u) << ahead;
        EXPECT_EQ(CountOf(ahead, "\r\n"), 0u);
        EXPECT_EQ(noisy.lead.substr(0, clean.lineAt) + cleanLine
                      + noisy.lead.substr(noisy.lineAt + cleanLine.size()),
                  clean.lead);
        break;
    }
    case NoiseKind::StrayMarker: {
        EXPECT_EQ(noisy.onTime, clean.onTime);
        ASSERT_EQ(noisy.lead.size(), clean.lead.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < clean.lead.size(); ++i) {
            if (noisy.lead[i] == clean.lead[i])
                continue;
            ++differing;
            EXPECT_TRUE(i >= clean.lineAt && i < clean.lineAt + clean.lineLength) << i;
            EXPECT_TRUE(noisy.lead[i] == '*' || noisy.lead[i] == '#') << noisy.lead;
        }
        EXPECT_EQ(differing, 1u) << noisy.lead;
        break;
    }
    case NoiseKind::LostLineEnd: {
        const std::string cleanAll = clean.lead + '|' + clean.onTime;
        const std::string noisyAll = noisy.lead + '|' + noisy.onTime;
        // The on-time character survives unless it is itself a line end
        // (TF.583's LF), and then it may be the one lost.
        if (CountOf(clean.onTime.substr(0, 1), "\r\n") == 0) {
            EXPECT_EQ(noisy.onTime.front(), clean.onTime.front());
        } else {
            EXPECT_TRUE(noisy.onTime == clean.onTime || noisy.onTime.empty()) << noisy.onTime;
        }
        EXPECT_EQ(noisyAll.size() + 1, cleanAll.size());
        EXPECT_TRUE(IsSubsequence(noisyAll, cleanAll));
        EXPECT_EQ(CountOf(noisyAll, "\r\n") + 1, CountOf(cleanAll, "\r\n"));
        EXPECT_EQ(noisyLine, cleanLine);
        break;
    }
    case NoiseKind::LostMarker:
        EXPECT_EQ(noisy.lead, clean.lead);
        EXPECT_EQ(noisy.onTime, clean.onTime.substr(1));
        break;
    case NoiseKind::ShiftedSeconds:
    case NoiseKind::Digit:
    case NoiseKind::Duplicate:
    case NoiseKind::ResentLate:
        ADD_FAILURE() << "a kind that leaves lines well-shaped: linenoise_wellshaped_test.cpp judges it";
        break;
    }
}

TEST(LineNoise, EachKindDamagesOnlyWhatItMay)
{
    for (const Service service : {Service::Nist, Service::Usno, Service::Tf583}) {
        for (const NoiseKindInfo &info : kNoiseKinds) {
            SCOPED_TRACE(std::string(info.name) + ' ' + std::string(FormatOf(service).name));
            std::mt19937 random(7);
            const NoiseSettings settings{{info.kind}, 1.0};
            // Many seconds, so that every position and count a kind draws turns up.
            int onTimeLost = 0;
            for (int second = 0; second < 200 && !testing::Test::HasFailure(); ++second) {
                const SecondText clean = CleanSecond(service);
                SecondText noisy = clean;
                const SecondNoise hit = ApplyNoise(noisy, settings, "*#", random);
                EXPECT_EQ(hit, SecondNoise{info.kind});
                ExpectOnly(info.kind, clean, noisy);
                onTimeLost += noisy.onTime.empty() || noisy.onTime.front() != clean.onTime.front();
            }
            // A lost line end takes the marker only where the marker is one.
            if (info.kind == NoiseKind::LostLineEnd) {
                EXPECT_EQ(onTimeLost > 0, service == Service::Tf583) << onTimeLost;
            }
        }
    }
}

TEST(LineNoise, TheSameSeedDamagesTheSameSecondsAlike)
{
    const auto run = [](unsigned seed) {
        NoiseSettings all;
        for (const NoiseKindInfo &info : kNoiseKinds)
            all.kinds.insert(info.kind);
        all.rate = 0.3;
        std::mt19937 random(seed);
        std::string out;
        for (int second = 0; second < 50; ++second) {
            SecondText text = CleanSecond(Service::Nist);
            out += Describe(ApplyNoise(text, all, "*#", random)) + ':' + text.lead + text.onTime + '\n';
        }
        return out;
    };
    EXPECT_EQ(run(11), run(11));
    EXPECT_NE(run(11), run(12));
}

TEST(LineNoise, PlainNoiseLeavesMostSecondsCleanAndMixesEveryKind)
{
    NoiseSettings all;
    for (const NoiseKindInfo &info : kNoiseKinds)
        all.kinds.insert(info.kind);
    std::mt19937 random(3);
    constexpr int kSeconds = 2000;
    int clean = 0;
    std::map<NoiseKind, int> seen;
    for (int second = 0; second < kSeconds; ++second) {
        SecondText text = CleanSecond(Service::Usno);
        const SecondNoise hit = ApplyNoise(text, all, "*#", random);
        clean += hit.empty();
        for (const NoiseKind kind : hit)
            ++seen[kind];
    }
    EXPECT_GT(clean, kSeconds * 7 / 10);
    EXPECT_LT(clean, kSeconds * 85 / 100);
    EXPECT_EQ(seen.size(), std::size(kNoiseKinds));

    // No kind, or a rate of nought: the second goes out as it is.
    for (const NoiseSettings &none : {NoiseSettings{}, NoiseSettings{all.kinds, 0.0}}) {
        SecondText text = CleanSecond(Service::Nist);
        EXPECT_TRUE(ApplyNoise(text, none, "*#", random).empty());
        EXPECT_EQ(text.lead + text.onTime, CleanSecond(Service::Nist).lead + "*");
    }
}

} // namespace
} // namespace tocksmith::sim
