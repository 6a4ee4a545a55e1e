// The simulator's TF.583 service over its pseudo-terminal, read by an
// independent client: the LF after each line is the on-time byte, so it is
// the LF whose arrival is judged against the second the line names; the
// client echoes the line's "*" or "#" when that LF arrives, as the program
// will. Several simulators run at once, each read by its own thread. Its
// noise: modemsim_noisekinds_test.cpp.
#include "simrig.h"
#include "tf583code.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <regex>

namespace tocksmith::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

struct Tf583Mark {
    sys_seconds utc; // the UTC second the line names
    char hourMark;   // ':', 'A' or 'B'
    int delayMs;
    char flag;
    double errorMs; // the LF's start on the service clock minus the named second
};

// The line runs at 1200 bit/s, and a byte is read once its stop bit is in:
// the LF, whose start begins the second, is whole ten bit times later.
constexpr double kLineFeedMs = 10 * 1000.0 / 1200;

// Each line closed by an LF in what the client read, with that LF's arrival.
// Every line must be whole and agree with itself: local time less the zone
// is the UTC time, the MJD is the UTC date's, and the line is what the line
// maker gives for its fields.
std::vector<Tf583Mark> Tf583Marks(const PtyClient &client, double offset)
{
    static const std::regex shape(
        R"(^(\d{4})-(\d\d)-(\d\d) (\d\d)([:AB])(\d\d):(\d\d) (MEZ  |MESZ )[1-7]\d\d\d{3}\d{6})"
        R"((\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d{5})\+1(?:000|\+\d\d)(\d{3})\d.{14}([*#])\r$)");
    std::vector<Tf583Mark> marks;
    std::size_t from = 0;
    std::size_t lineFeed = 0;
    for (std::size_t at; (at = client.received.find('\n', from)) != std::string::npos; from = at + 1) {
        const std::size_t index = lineFeed++;
        if (at - from < sim::kTf583LineLength + 1)
            continue; // a modem result's CR LF
        const std::string line =
            client.received.substr(at - sim::kTf583LineLength - 1, sim::kTf583LineLength + 1);
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, shape)) << "line: \"" << line << '"';
        if (m.empty())
            continue;
        const auto number = [&m](int group) { return std::stoi(m[group]); };
        const sys_days utcDay{year(number(9)) / number(10) / number(11)};
        const sys_seconds utc = utcDay + hours(number(12)) + minutes(number(13)) + seconds(number(7));
        const sys_seconds local = sys_days(year(number(1)) / number(2) / number(3)) + hours(number(4))
            + minutes(number(6)) + seconds(number(7));
        EXPECT_EQ(local - utc, m.str(8) == "MEZ  " ? 1h : 2h) << line;
        EXPECT_EQ(std::stol(m[14]), sim::ModifiedJulianDay(utcDay)) << line;
        const int delayMs = number(15);
        const char flag = m.str(16).front();
        EXPECT_EQ(line, sim::Tf583Line(sim::LineSecond{utc}, milliseconds(delayMs), flag) + '\r');
        const auto arrival =
            client.lineFeeds.at(index) + duration_cast<system_clock::duration>(duration<double>(offset));
        marks.push_back({utc, m.str(5).front(), delayMs, flag,
                         duration<double, std::milli>(arrival - utc).count() - kLineFeedMs});
    }
    for (std::size_t i = 1; i < marks.size(); ++i)
        EXPECT_EQ(marks[i].utc - marks[i - 1].utc, 1s);
    return marks;
}

std::string Describe(const std::vector<Tf583Mark> &marks)
{
    std::string text;
    char item[64];
    for (const Tf583Mark &m : marks) {
        std::snprintf(item, sizeof item, "%c%c %03d %+.2f ms; ", m.hourMark, m.flag, m.delayMs, m.errorMs);
        text += item;
    }
    return text;
}

// The best of a few LFs shows whether the aim is right, whatever the load on
// the machine; every LF must at least belong to its second.
void ExpectArrivals(const std::vector<Tf583Mark> &marks, double expectedMs, double toleranceMs)
{
    ASSERT_FALSE(marks.empty());
    double best = 1e9;
    for (const Tf583Mark &m : marks) {
        best = std::min(best, std::abs(m.errorMs - expectedMs));
        EXPECT_LT(std::abs(m.errorMs), 250.0) << Describe(marks);
    }
    EXPECT_LE(best, toleranceMs) << "expected " << expectedMs << " ms: " << Describe(marks);
}

TEST(ModemSimTf583, EachLineFeedArrivesOnTheSecondItsLineNames)
{
    struct Case {
        const char *name;
        QStringList args;
        double offset;
        double lateMs; // the line's delay less the assumed 50 ms
    };
    // Started at 00:59:57 UTC on the day summer time ends: the lines cross
    // from the first pass of 02h MESZ (A) into the second (B).
    const double autumn = SimOffsetTo(sys_days(2026y / 10 / 25) + 59min + 57s);
    const Case cases[] = {
        {"the default line: as long as the service assumes", {}, 0, 0},
        {"a 120 ms line", {"--line-delay", "120", "--jitter", "2"}, 0, 70},
        {"the repeated hour", {}, autumn, 0},
    };
    std::vector<QStringList> runs;
    for (const Case &c : cases)
        runs.push_back(c.args
                       + QStringList{"--service", "tf583", "--offset", QString::number(c.offset, 'f', 3)});
    const Rigs rigs = DialAndRead(runs, 4500ms);

    std::vector<Tf583Mark> repeated;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::vector<Tf583Mark> marks = Tf583Marks(rigs[i]->client, cases[i].offset);
        if (cases[i].offset == autumn)
            repeated = marks;
        ASSERT_GE(marks.size(), 3u) << rigs[i]->client.received;
        for (const Tf583Mark &m : marks) {
            EXPECT_EQ(m.flag, '*') << Describe(marks);
            EXPECT_EQ(m.delayMs, 50) << Describe(marks);
        }
        ExpectArrivals(marks, cases[i].lateMs, 2 + 5);
        EXPECT_TRUE(Contains(rigs[i]->client.received, "\r\nCONNECT 1200\r\n"));
    }
    std::string hourMarks;
    for (const Tf583Mark &m : repeated)
        hourMarks += m.hourMark;
    EXPECT_TRUE(Contains(hourMarks, "AB")) << Describe(repeated);
}

// With an echo of each line's flag at its LF, the service measures the line
// after three echoes and advances its LF by the one-way delay it then shows;
// told never to measure, it keeps "*" and 50 ms while the echoes still reach
// it and are logged.
TEST(ModemSimTf583, EchoesMeasureTheDelayUnlessTheServiceNeverMeasures)
{
    constexpr double kDelay = 80;
    constexpr double kJitter = 3;
    struct Case {
        const char *name;
        QStringList args;
        bool measures;
    };
    const Case cases[] = {
        {"measures", {}, true},
        {"never measures", {"--tf583-echo", "never"}, false},
    };
    QTemporaryDir dir;
    std::vector<QStringList> runs;
    for (const Case &c : cases)
        runs.push_back(c.args
                       + QStringList{"--service", "tf583", "--line-delay", QString::number(kDelay),
                                     "--jitter", QString::number(kJitter), "--seed", "5", "--log",
                                     dir.filePath(QStringLiteral("%1.log").arg(c.measures))});
    const Rigs rigs = DialAndRead(runs, 7500ms, PtyClient::kSameMarker, true);

    static const std::regex echo(R"(echo ([*#]) back after (\d+\.\d{3}) ms, advance (\d{3}) ms(, [a-z ]+)?)");
    static const std::regex marker(
        R"(marker ([*#]) for (\S+ \S+) arrived ([+-]\d+\.\d{3}) ms, advance (\d{3}) ms)");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::vector<Tf583Mark> marks = Tf583Marks(rigs[i]->client, 0);
        ASSERT_GE(marks.size(), 6u) << Describe(marks);
        const std::vector<Tf583Mark> before(marks.begin(), marks.begin() + 3);
        const std::vector<Tf583Mark> after(marks.begin() + 3, marks.end());
        for (const Tf583Mark &m : before) {
            EXPECT_EQ(m.flag, '*') << Describe(marks);
            EXPECT_EQ(m.delayMs, 50) << Describe(marks);
        }
        ExpectArrivals(before, kDelay - 50, kJitter + 5);
        // Half the round trip: never less than the line allows, and for the
        // best of them the delay give or take the jitter and half our own
        // turnaround (which a busy machine lengthens), in whole milliseconds.
        double bestDelay = 1e9;
        for (const Tf583Mark &m : after) {
            EXPECT_EQ(m.flag, cases[i].measures ? '#' : '*') << Describe(marks);
            if (cases[i].measures) {
                EXPECT_GE(m.delayMs, kDelay - kJitter - 1) << Describe(marks);
                bestDelay = std::min(bestDelay, std::abs(m.delayMs - kDelay));
            } else {
                EXPECT_EQ(m.delayMs, 50) << Describe(marks);
            }
        }
        if (cases[i].measures) {
            EXPECT_LE(bestDelay, kJitter + 2) << Describe(marks);
        }
        ExpectArrivals(after, cases[i].measures ? 0 : kDelay - 50,
                       cases[i].measures ? 2 + kJitter : kJitter + 5);

        // Every echo is logged with its round trip from the LF's departure:
        // never shorter than the line both ways, the best about twice its
        // delay and the LF's own time.
        const std::string log = rigs[i]->sim.logText().toStdString();
        int echoes = 0;
        double bestRoundTrip = 1e9;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), echo); it != std::sregex_iterator();
             ++it) {
            ++echoes;
            const double roundTrip = std::stod((*it)[2]);
            EXPECT_GE(roundTrip, 2 * (kDelay - kJitter)) << log;
            bestRoundTrip = std::min(bestRoundTrip, std::abs(roundTrip - 2 * kDelay - kLineFeedMs));
            if (!cases[i].measures) {
                EXPECT_EQ((*it)[3], "050") << log;
                EXPECT_EQ((*it)[4], ", not measured") << log;
            }
        }
        EXPECT_GE(echoes, 5) << log;
        EXPECT_LE(bestRoundTrip, 2 * kJitter + 5) << log;
        // The log's truth for each line the client saw: its flag and delay,
        // and an arrival that agrees with what the client saw.
        int found = 0;
        double closest = 1e9;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), marker); it != std::sregex_iterator();
             ++it) {
            const std::smatch &m = *it;
            for (const Tf583Mark &seen : marks) {
                if (sim::CivilText(sim::LineSecond{seen.utc}) != m.str(2))
                    continue;
                ++found;
                EXPECT_EQ(m.str(1).front(), seen.flag);
                EXPECT_EQ(std::stoi(m[4]), seen.delayMs);
                closest = std::min(closest, std::abs(std::stod(m[3]) - seen.errorMs));
            }
        }
        EXPECT_EQ(found, int(marks.size())) << log;
        EXPECT_LT(closest, 2.0) << log;
    }
}

} // namespace
} // namespace tocksmith::test
