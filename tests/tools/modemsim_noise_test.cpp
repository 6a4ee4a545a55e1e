// The simulator's noisy line and leap second over its pseudo-terminal: the
// noise must leave NIST's calibration to the markers that arrived (each kind
// reaching the caller as the log says: modemsim_noisekinds_test.cpp), and a
// leap second comes as the services send it. Several simulators run at once,
// each read by its own thread, so that the seconds they need pass only once.
#include "simrig.h"
#include "timecode.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <thread>

namespace tocksmith::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// A caller that echoes every "*" and "#" it reads, strays included, on a
// line of 120 ms each way: only the markers that reached it may calibrate,
// with their own round trip of about 240 ms. An echoed stray (back about
// 100 ms sooner) would pull NIST's advance short of the delay, an echoed
// copy of an earlier line (back up to a second later) past it.
TEST(ModemSimNoise, CalibrationCountsOnlyEchoesOfMarkersThatArrived)
{
    constexpr double kDelay = 120;
    constexpr double kJitter = 2;
    struct Case {
        const char *kind;
        bool calibrates;
    };
    // A duplicate's marker and a resent line's come back too; neither may
    // measure (a resent line's would make the round trip half a second).
    const Case cases[] = {{"stray-marker", true},
                          {"marker-junk", true},
                          {"lost-marker", false},
                          {"duplicate", true},
                          {"resent-late", true}};
    QTemporaryDir dir;
    std::vector<QStringList> runs;
    for (const Case &c : cases)
        runs.push_back({"--fault", QStringLiteral("noise=") + c.kind, "--noise-rate", "1", "--seed", "4",
                        "--line-delay", QString::number(kDelay), "--jitter", QString::number(kJitter),
                        "--log", dir.filePath(QStringLiteral("%1.log").arg(c.kind))});
    const Rigs rigs = DialAndRead(runs, 6500ms, PtyClient::kSameMarker);

    static const std::regex echo(
        R"(echo ([*#]) back after (\d+\.\d{3}) ms[^;\n]*(; at the far end (\d+\.\d{3}) ms)?)");
    static const std::regex calibrated(R"(marker # for \S+ \S+ arrived \S+ ms, advance (\d{3}\.\d) ms)");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind);
        const std::string log = rigs[i]->sim.logText().toStdString();
        // Every echo counted: never back sooner than the line allows both
        // ways, as an echoed stray would be; a busy machine only delays our
        // echo. The best of them is twice the delay.
        int echoes = 0;
        double bestRoundTrip = 1e9;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), echo); it != std::sregex_iterator();
             ++it) {
            ++echoes;
            const double roundTrip = std::stod((*it)[2]);
            EXPECT_GE(roundTrip, 2 * (kDelay - kJitter)) << log;
            // What the far end took is the round trip without the line: the
            // rest is at least both legs.
            ASSERT_TRUE((*it)[3].matched) << (*it).str();
            const double farEnd = std::stod((*it)[4]);
            EXPECT_GE(farEnd, 0) << (*it).str();
            EXPECT_GE(roundTrip - farEnd, 2 * (kDelay - kJitter)) << (*it).str();
            bestRoundTrip = std::min(bestRoundTrip, std::abs(roundTrip - 2 * kDelay));
        }
        if (cases[i].calibrates) {
            EXPECT_GE(echoes, 4) << log;
            EXPECT_LE(bestRoundTrip, 4 * kJitter + 10) << log;
            EXPECT_GE(Occurrences(log, " answers no marker"), 3u) << log;
            // Each calibrated advance is half such a round trip.
            int advances = 0;
            double bestAdvance = 1e9;
            for (auto it = std::sregex_iterator(log.begin(), log.end(), calibrated);
                 it != std::sregex_iterator(); ++it) {
                ++advances;
                const double advance = std::stod((*it)[1]);
                EXPECT_GE(advance, kDelay - kJitter) << log;
                bestAdvance = std::min(bestAdvance, std::abs(advance - kDelay));
            }
            ASSERT_GE(advances, 1) << log;
            EXPECT_LE(bestAdvance, 2 * kJitter + 5) << log;
        } else {
            // Nothing came to echo.
            EXPECT_EQ(echoes, 0) << log;
            EXPECT_EQ(Occurrences(log, "marker # "), 0u) << log;
            EXPECT_GE(Occurrences(log, " lost, "), 5u) << log;
        }
    }
}

// Service clock at 2016-12-31 23:59:56.6 when the simulator starts, so that
// the call spans the leap second that ended 2016.
TEST(ModemSimLeapSecond, SixtyOneSecondsInTheLastMinuteWithAMarkerEachSecond)
{
    const sys_seconds end = sys_days(2017y / 1 / 1);
    const double offset = SimOffsetTo(end - 3400ms);
    QTemporaryDir dir;
    std::vector<QStringList> runs;
    for (const char *service : {"nist", "usno"})
        runs.push_back({"--service", service, "--leap-second", "--offset", QString::number(offset, 'f', 3),
                        "--log", dir.filePath(QStringLiteral("%1.log").arg(service))});
    const Rigs rigs = DialAndRead(runs, 5800ms);

    for (std::size_t i = 0; i < rigs.size(); ++i) {
        const bool usno = i == 1;
        SCOPED_TRACE(usno ? "USNO" : "NIST");
        // The lines that must close consecutive markers, and the instant on the
        // service clock each marker marks.
        struct Expected {
            sim::LineSecond named;
            sys_seconds aimedAt;
        };
        const sim::LeapWarning leap = usno ? sim::LeapWarning::None : sim::LeapWarning::Insert;
        const Expected expected[] = {
            {{end - 2s, false, leap}, end - 2s},
            {{end - 1s, false, leap}, end - 1s},
            {{end - 1s, true, leap}, end},
            {{end, false, sim::LeapWarning::None}, end + 1s},
            {{end + 1s, false, sim::LeapWarning::None}, end + 2s},
        };
        const auto lineOf = [usno](const sim::LineSecond &named) {
            if (usno)
                return sim::UsnoLine(named);
            std::string line = sim::NistLine(named);
            line.pop_back();
            return line;
        };
        const Rig &rig = *rigs[i];
        const std::vector<std::string> chunks = SplitAtMarkers(rig.client.received);
        ASSERT_EQ(chunks.size(), rig.client.markers.size());
        std::size_t from = 0;
        while (from < chunks.size() && LineBefore(chunks[from]) != lineOf(expected[0].named))
            ++from;
        ASSERT_LE(from + std::size(expected), chunks.size()) << rig.client.received;
        std::vector<double> errors;
        for (std::size_t k = 0; k < std::size(expected); ++k) {
            EXPECT_EQ(LineBefore(chunks[from + k]), lineOf(expected[k].named));
            const auto arrival = rig.client.markers[from + k]
                + duration_cast<system_clock::duration>(duration<double>(offset));
            errors.push_back(duration<double, std::milli>(arrival - expected[k].aimedAt).count());
        }
        ExpectOnTime(errors);

        const std::string log = rig.sim.logText().toStdString();
        EXPECT_TRUE(Contains(log, "marker * for 2016-12-31 23:59:60 arrived ")) << log;
        EXPECT_TRUE(Contains(log, "marker * for 2017-01-01 00:00:00 arrived ")) << log;
        // Without noise every second goes out clean.
        for (const TimeCodeEntry &entry : TimeCodes(log))
            EXPECT_EQ(entry.noise, "clean") << entry.text;
        EXPECT_FALSE(Contains(log, " lost, "));
    }
}

} // namespace
} // namespace tocksmith::test
