// The simulator's noise that leaves lines well-shaped, over its
// pseudo-terminal, for each service: what a caller reads must be what the
// log gives as the truth of each second (the line moved, the digit changed,
// the copy and where it went), in the order the line sends it: a duplicate
// right after its marker, a resent line between one second's marker and the
// next second's line. Every kind at once on its own simulator, so that the
// seconds they need pass only once.
#include "simrig.h"
#include "timecodereference.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;

enum class Kind { Shifted, Digit, Duplicate, ResentLate };

struct KindCase {
    Kind kind;
    const char *name;
};
constexpr KindCase kKinds[] = {
    {Kind::Shifted, "shifted-seconds"},
    {Kind::Digit, "digit"},
    {Kind::Duplicate, "duplicate"},
    {Kind::ResentLate, "resent-late"},
};
constexpr const char *kServices[] = {"nist", "usno", "tf583"};

std::optional<fuzz::CivilTime> ReferenceTime(const std::string &service, const std::string &line)
{
    const fuzz::ReferenceService *reference = fuzz::ReferenceServiceFor(service);
    return reference ? reference->line(line) : std::nullopt;
}

// The line each marker character ("*", NIST's marker, USNO's "*" line,
// TF.583's flag) closes, in the order they came.
std::vector<std::string> ClosedLines(const std::string &stream)
{
    std::vector<std::string> lines;
    for (const std::string &chunk : SplitAtMarkers(stream))
        lines.push_back(LineBefore(chunk));
    return lines;
}

// The line of a "time code for" entry, as its text shows it.
std::string LineOfEntry(const std::string &service, std::string text)
{
    for (const char *end : {"<CR>", "<LF>"})
        for (std::size_t at; (at = text.find(end)) != std::string::npos;)
            text.erase(at, 4);
    if (service == "tf583")
        text.pop_back(); // the flag
    return text;
}

// "noise for <second>: <truth>" entries, by second.
std::map<std::string, std::string> Truths(const std::string &log)
{
    static const std::regex entry(R"(noise for (\S+ \S+): (.*))");
    std::map<std::string, std::string> truths;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it)
        truths[(*it)[1]] = (*it)[2];
    return truths;
}

std::string SecondsMovedBy(const std::string &named, int by)
{
    int year, month, day, hour, minute, second;
    std::sscanf(named.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second + by);
    return text;
}

// What the caller read against the log, one kind on one service.
void ExpectAsLogged(Kind kind, const std::string &service, const std::string &stream, const std::string &log)
{
    const std::vector<TimeCodeEntry> entries = TimeCodes(log);
    const std::map<std::string, std::string> truths = Truths(log);
    std::map<std::string, std::string> lineOf; // by named second
    for (const TimeCodeEntry &entry : entries)
        lineOf[entry.named] = LineOfEntry(service, entry.text);
    const std::vector<std::string> lines = ClosedLines(stream);
    ASSERT_GE(entries.size(), 3u) << log;

    // The lines in the order the line must deliver them, from the log.
    std::vector<std::string> expected;
    for (const TimeCodeEntry &entry : entries) {
        const std::string &line = lineOf[entry.named];
        expected.push_back(line);
        const auto truth = truths.find(entry.named);
        if (kind == Kind::ResentLate && truth != truths.end()) {
            // resent-late the line for <an earlier second>
            const std::string earlier = truth->second.substr(truth->second.rfind("for ") + 4);
            ASSERT_TRUE(lineOf.count(earlier)) << truth->second;
            expected.push_back(lineOf[earlier]);
        }
        if (kind == Kind::Duplicate)
            expected.push_back(line);
    }
    ASSERT_GE(lines.size(), 4u) << stream;
    ASSERT_LE(lines.size(), expected.size()) << stream;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i << '\n' << log;

    int hit = 0;
    for (const TimeCodeEntry &entry : entries) {
        const auto truth = truths.find(entry.named);
        const std::string &line = lineOf[entry.named];
        // Every line passes the reading a line gets on its own, but digit's.
        const auto time = ReferenceTime(service, line);
        if (kind != Kind::Digit) {
            ASSERT_TRUE(time) << line;
        }
        if (truth == truths.end()) {
            // Only resent-late's first second has nothing to do.
            EXPECT_TRUE(kind == Kind::ResentLate && &entry == &entries.front()) << entry.named << '\n' << log;
            EXPECT_EQ(entry.noise, "clean");
            continue;
        }
        ++hit;
        EXPECT_EQ(entry.noise, kKinds[int(kind)].name);
        switch (kind) {
        case Kind::Shifted: {
            int by = 0;
            ASSERT_EQ(std::sscanf(truth->second.c_str(), "shifted-seconds %d s", &by), 1) << truth->second;
            EXPECT_EQ(time->text(), SecondsMovedBy(entry.named, by)) << line;
            break;
        }
        case Kind::Digit: {
            std::size_t column = 0;
            char was = 0, now = 0;
            ASSERT_EQ(std::sscanf(truth->second.c_str(), "digit at column %zu %c to %c", &column, &was, &now),
                      3)
                << truth->second;
            ASSERT_LT(column, line.size());
            EXPECT_EQ(line[column], now);
            std::string clean = line;
            clean[column] = was;
            const auto cleanTime = ReferenceTime(service, clean);
            ASSERT_TRUE(cleanTime) << clean;
            EXPECT_EQ(cleanTime->text(), entry.named);
            break;
        }
        case Kind::Duplicate: EXPECT_EQ(truth->second, "duplicate"); break;
        case Kind::ResentLate: break;
        }
    }
    EXPECT_GE(hit, 3) << log;
    if (kind == Kind::ResentLate) {
        EXPECT_GE(Occurrences(log, "resent-late line sent "), 2u) << log;
    }
    if (kind == Kind::Duplicate) {
        EXPECT_GE(Occurrences(log, ", on time: "), 3u) << log;
    }
}

TEST(ModemSimWellShapedNoise, EachKindReachesTheCallerAsLoggedOnEveryService)
{
    QTemporaryDir dir;
    std::vector<QStringList> runs;
    for (const char *service : kServices)
        for (const KindCase &kind : kKinds)
            runs.push_back({"--service", service, "--fault", QStringLiteral("noise=") + kind.name,
                            "--noise-rate", "1", "--seed", "8", "--log",
                            dir.filePath(QStringLiteral("%1-%2.log").arg(service, kind.name))});
    const Rigs rigs = DialAndRead(runs, 4700ms);

    std::size_t i = 0;
    for (const char *service : kServices)
        for (const KindCase &kind : kKinds) {
            SCOPED_TRACE(std::string(service) + ' ' + kind.name);
            const Rig &rig = *rigs[i++];
            const std::size_t connected = rig.client.received.find("CONNECT");
            ASSERT_NE(connected, std::string::npos);
            ExpectAsLogged(kind.kind, service, rig.client.received.substr(connected),
                           rig.sim.logText().toStdString());
        }
}

} // namespace
} // namespace tocksmith::test
