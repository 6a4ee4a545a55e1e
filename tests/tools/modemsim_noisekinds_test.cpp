// Each kind of noise at every second, twice with one seed, on each service:
// what reaches the caller is what the simulator's log says of that second,
// the on-time byte included, and the damage repeats. One row a service's
// line model: where its stream starts once the call is up, what each kind
// does to its lines, and what two runs of one seed damage alike.
#include "simrig.h"
#include "tf583code.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <regex>

namespace tocksmith::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr std::size_t kNistUtcColumn = 39; // where "UTC(NIST)" starts in a clean line

// A kind of noise and what the stream after the connection (and the log)
// must show of it.
struct NoiseKind {
    const char *kind;
    std::function<void(const std::string &stream, const std::string &log)> check;
};

// A line's shape: its digits, letters and blanks alike. Two runs with one
// seed damage the n-th second of their calls alike, but their n-th seconds
// may be different ones, with other digits and text fragments.
std::string Shape(std::string text)
{
    for (char &c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '!')
            c = '.';
    return text;
}

std::vector<NoiseKind> NistKinds()
{
    return {
        {"junk",
         [](const std::string &codes, const std::string &) {
             EXPECT_GE(Occurrences(codes, "*"), 3u);
             EXPECT_TRUE(std::any_of(codes.begin(), codes.end(),
                                     [](char c) { return (c < ' ' || c > '~') && c != '\r' && c != '\n'; }));
         }},
        {"marker-junk",
         [](const std::string &codes, const std::string &) {
             int lines = 0;
             for (const std::string &piece : Pieces(codes)) {
                 const std::size_t utc = piece.find("UTC(NIST)");
                 if (utc == std::string::npos)
                     continue;
                 ++lines;
                 ASSERT_GE(utc, kNistUtcColumn) << piece;
                 const std::string ahead = piece.substr(0, utc - kNistUtcColumn);
                 EXPECT_TRUE(ahead.size() >= 2 && ahead.size() <= 6) << piece;
                 EXPECT_NE(ahead.find_first_of("*#"), std::string::npos) << piece;
             }
             EXPECT_GE(lines, 3);
         }},
        {"stray-marker",
         [](const std::string &codes, const std::string &) {
             int lines = 0;
             for (const std::string &piece : Pieces(codes)) {
                 if (piece.size() != 50 || piece.back() != '*')
                     continue;
                 ++lines;
                 EXPECT_EQ(std::count_if(piece.begin(), piece.end() - 1,
                                         [](char c) { return c == '*' || c == '#'; }),
                           1)
                     << piece;
             }
             EXPECT_GE(lines, 3);
         }},
        {"lost-line-end",
         [](const std::string &codes, const std::string &) {
             EXPECT_EQ(codes.find("\r\n"), std::string::npos);
             EXPECT_GE(Occurrences(codes, "UTC(NIST) *"), 3u);
         }},
        {"lost-marker",
         [](const std::string &codes, const std::string &log) {
             EXPECT_GE(Occurrences(codes, "UTC(NIST) "), 3u);
             EXPECT_EQ(codes.find_first_of("*#"), std::string::npos);
             EXPECT_GE(Occurrences(log, " lost, advance 045.0 ms"), 3u);
             EXPECT_EQ(Occurrences(log, " arrived "), 0u);
         }},
    };
}

std::vector<NoiseKind> Tf583Kinds()
{
    const auto lines = [](const std::string &stream) {
        // The read ends where its time does, mid-line as likely as not: only
        // the lines whose end came are judged.
        const std::string ended = stream.substr(0, stream.find_last_of("\r\n") + 1);
        std::vector<std::string> found;
        for (const std::string &piece : Pieces(ended))
            if (piece.size() >= sim::kTf583LineLength)
                found.push_back(piece);
        return found;
    };
    return {
        {"junk",
         [](const std::string &stream, const std::string &log) {
             EXPECT_GE(Occurrences(stream, "\r\n"), 3u);
             EXPECT_TRUE(std::any_of(stream.begin(), stream.end(),
                                     [](char c) { return (c < ' ' || c > '~') && c != '\r' && c != '\n'; }));
             EXPECT_EQ(Occurrences(log, " lost, "), 0u);
         }},
        {"marker-junk",
         [lines](const std::string &stream, const std::string &) {
             const std::vector<std::string> found = lines(stream);
             EXPECT_GE(found.size(), 3u);
             for (const std::string &piece : found) {
                 const std::size_t ahead = piece.size() - sim::kTf583LineLength;
                 EXPECT_TRUE(ahead >= 2 && ahead <= 6) << piece;
                 EXPECT_NE(piece.substr(0, ahead).find_first_of("*#"), std::string::npos) << piece;
                 EXPECT_EQ(piece.find_first_of("*#", ahead), sim::kTf583LineLength - 1 + ahead) << piece;
             }
         }},
        {"stray-marker",
         [lines](const std::string &stream, const std::string &) {
             const std::vector<std::string> found = lines(stream);
             EXPECT_GE(found.size(), 3u);
             for (const std::string &piece : found) {
                 ASSERT_EQ(piece.size(), sim::kTf583LineLength) << piece;
                 EXPECT_EQ(piece.back(), '*') << piece;
                 EXPECT_EQ(std::count_if(piece.begin(), piece.end() - 1,
                                         [](char c) { return c == '*' || c == '#'; }),
                           1)
                     << piece;
             }
         }},
        {"lost-line-end",
         [](const std::string &stream, const std::string &log) {
             // Each second lost its CR or its LF, and the log says which: a
             // line whose LF was lost has its marker lost.
             int crLost = 0, lfLost = 0;
             for (const TimeCodeEntry &entry : TimeCodes(log)) {
                 const bool withCr = entry.text.ends_with("<CR>");
                 const std::string line =
                     entry.text.substr(0, withCr ? entry.text.size() - 4 : entry.text.size());
                 ASSERT_EQ(line.size(), sim::kTf583LineLength) << entry.text;
                 const std::size_t at = stream.find(line);
                 if (at == std::string::npos || at + line.size() + 1 > stream.size())
                     continue; // not read before the end
                 // Its line end may be read before its second comes, when
                 // the log tells whether the marker arrived.
                 if (!Contains(log, "marker * for " + entry.named + " "))
                     continue;
                 const std::string after = stream.substr(at + line.size(), 2);
                 const bool markerLost =
                     Contains(log, "marker * for " + entry.named + " lost, advance 050 ms");
                 EXPECT_EQ(markerLost, withCr) << entry.text << '\n' << log;
                 if (withCr) {
                     EXPECT_TRUE(after == "\r" || (after[0] == '\r' && after[1] != '\n')) << entry.text;
                 } else {
                     EXPECT_EQ(after[0], '\n') << entry.text;
                 }
                 ++(withCr ? lfLost : crLost);
             }
             EXPECT_GE(crLost + lfLost, 3);
             EXPECT_GE(lfLost, 1) << "seed 21 loses an LF in the first seconds";
         }},
        {"lost-marker",
         [](const std::string &stream, const std::string &log) {
             EXPECT_GE(Occurrences(stream, "\r"), 3u);
             EXPECT_EQ(stream.find('\n'), std::string::npos);
             EXPECT_GE(Occurrences(log, " lost, advance 050 ms"), 3u);
             EXPECT_EQ(Occurrences(log, " arrived "), 0u);
         }},
    };
}

struct NoiseModel {
    const char *service; // the simulator's --service
    // The stream of lines starts after this and its length: NIST's banner
    // ends with "<OTM>"; TF.583's line starts with the connection.
    const char *start;
    std::vector<NoiseKind> (*kinds)();
    // What two runs of one seed damage alike in the n-th second's text:
    // NIST's seconds differ only in digits.
    std::string (*damage)(std::string text);
};

void PrintTo(const NoiseModel &m, std::ostream *os)
{
    *os << m.service;
}

const NoiseModel kNoiseModels[] = {
    {"nist", "<OTM>", NistKinds, WithoutDigits},
    {"tf583", "CONNECT 1200\r\n", Tf583Kinds, Shape},
};

class ModemSimNoiseKinds : public ::testing::TestWithParam<NoiseModel> {};

TEST_P(ModemSimNoiseKinds, EachKindReachesTheCallerAsLoggedAndRepeatsWithItsSeed)
{
    const NoiseModel &model = GetParam();
    const std::vector<NoiseKind> cases = model.kinds();
    // Each kind twice with the same seed, every second hit.
    QTemporaryDir dir;
    std::vector<QStringList> runs;
    for (const NoiseKind &c : cases)
        for (int run = 0; run < 2; ++run)
            runs.push_back({"--service", model.service, "--fault", QStringLiteral("noise=") + c.kind,
                            "--noise-rate", "1", "--seed", "21", "--log",
                            dir.filePath(QStringLiteral("%1-%2.log").arg(c.kind).arg(run))});
    // Long enough for a few seconds of TF.583 text at 1200 bit/s.
    const Rigs rigs = DialAndRead(runs, 5200ms);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].kind);
        const Rig &first = *rigs[2 * i];
        const Rig &second = *rigs[2 * i + 1];
        const std::string log = first.sim.logText().toStdString();
        const std::size_t start = first.client.received.find(model.start);
        ASSERT_NE(start, std::string::npos);
        cases[i].check(first.client.received.substr(start + std::strlen(model.start)), log);

        const std::vector<TimeCodeEntry> entries = TimeCodes(log);
        const std::vector<TimeCodeEntry> again = TimeCodes(second.sim.logText().toStdString());
        ASSERT_GE(entries.size(), 3u) << log;
        ASSERT_GE(again.size(), 3u);
        for (std::size_t n = 0; n < 3; ++n) {
            EXPECT_EQ(entries[n].noise, cases[i].kind) << log;
            // The runs may name other seconds; the damage must be the same.
            EXPECT_EQ(model.damage(entries[n].text), model.damage(again[n].text)) << "second " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Services, ModemSimNoiseKinds, ::testing::ValuesIn(kNoiseModels),
                         [](const auto &info) { return std::string(info.param.service); });

} // namespace
} // namespace tocksmith::test
