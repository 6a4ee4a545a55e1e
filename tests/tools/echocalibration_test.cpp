// The echo calibration as the simulated services run it (NIST's loop-back,
// and TF.583's delay measurement under the same rules), second by second
// without a clock: when the marker turns to "#", what advance the line then
// shows, and how echoes that stop or come back wrong are treated.
#include "echocalibration.h"
#include "serviceformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace tocksmith::sim {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

std::string Shown(const EchoCalibration::Line &line, int shownDecimals = kNistLoopBack.shownDecimals)
{
    return line.marker + ShownAdvance(line.advance, shownDecimals);
}

// One token per second, each after that second's marker went out:
//   -      no echo
//   E160   the marker's own character back after 160 ms
//   EE160  the same twice, the second 10 ms later
//   x160   another byte (a garbled echo), "*160" a "*" whatever was sent
// Returns each second's line as "*045.0" and, last, the line that follows.
std::string RunSeconds(const std::string &script, EchoCalibration calibration = EchoCalibration())
{
    const int decimals = calibration.rules().shownDecimals;
    std::istringstream tokens(script);
    std::string token;
    std::string shown;
    Nanos at = 1000s;
    while (tokens >> token) {
        const EchoCalibration::Line line = calibration.nextLine();
        shown += Shown(line, decimals) + ' ';
        calibration.markerSent(line.marker, at);
        if (token != "-") {
            const bool twice = token.starts_with("EE");
            const char echo = token[0] == 'E' ? line.marker : token[0];
            const Nanos roundTrip = microseconds(std::lround(1000 * std::stod(token.substr(twice ? 2 : 1))));
            calibration.received(echo, at + roundTrip);
            if (twice)
                calibration.received(echo, at + roundTrip + 10ms);
        }
        at += 1s;
    }
    return shown + Shown(calibration.nextLine(), decimals);
}

TEST(EchoCalibration, EchoesSetTheAdvance)
{
    struct Case {
        const char *name;
        const char *script;
        const char *lines;
    };
    const Case cases[] = {
        {"no echo: 45 ms early for ever", "- - - -", "*045.0 *045.0 *045.0 *045.0 *045.0"},
        {"the third echo in a row calibrates with its own round trip", "E160 E162 E170",
         "*045.0 *045.0 *045.0 #085.0"},
        {"every later echo sets the advance again", "E160 E160 E160 E200 E151",
         "*045.0 *045.0 *045.0 #080.0 #100.0 #075.5"},
        {"to the tenth of a millisecond", "E75.37 E75.37 E75.37", "*045.0 *045.0 *045.0 #037.7"},
        {"a missed echo starts the count again", "E160 E160 - E160 E160 E170",
         "*045.0 *045.0 *045.0 *045.0 *045.0 *045.0 #085.0"},
        {"garbled echoes do not count", "E160 x160 E160 E160 x160",
         "*045.0 *045.0 *045.0 *045.0 *045.0 *045.0"},
        {"two echoes in one second count once", "EE160 EE160 E160", "*045.0 *045.0 *045.0 #080.0"},
        {"once calibrated, a \"*\" is no echo of a \"#\"", "E160 E160 E160 *160 *160 *160",
         "*045.0 *045.0 *045.0 #080.0 #080.0 #080.0 *080.0"},
        {"three missed echoes fall back to \"*\", keeping the advance", "E160 E160 E160 - - - E120 E120 E120",
         "*045.0 *045.0 *045.0 #080.0 #080.0 #080.0 *080.0 *080.0 *080.0 #060.0"},
        {"fewer than three missed keep \"#\" and the advance", "E160 E160 E160 - - E100",
         "*045.0 *045.0 *045.0 #080.0 #080.0 #080.0 #050.0"},
        {"an advance longer than the echo window allows is capped", "E950 E950 E950",
         "*045.0 *045.0 *045.0 #450.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunSeconds(c.script), c.lines) << c.name;
}

// TF.583's row: the same rules from an assumed 50 ms, in whole
// milliseconds; told never to measure, it keeps "*" and 50 ms whatever comes
// back, though it still times the echoes for the log.
TEST(EchoCalibration, Tf583MeasuresInWholeMillisecondsOrNever)
{
    const LoopBackRules rules = FormatOf(Service::Tf583).loopBack.value();
    struct Case {
        const char *name;
        bool measures;
        const char *script;
        const char *lines;
    };
    const Case cases[] = {
        {"no echo: 50 ms assumed for ever", true, "- - -", "*050 *050 *050 *050"},
        {"the third echo in a row measures", true, "E160 E162 E170", "*050 *050 *050 #085"},
        {"to the whole millisecond", true, "E75.37 E75.37 E75.37 E81.2", "*050 *050 *050 #038 #041"},
        {"three missed echoes fall back to \"*\", keeping the delay", true, "E160 E160 E160 - - - E90",
         "*050 *050 *050 #080 #080 #080 *080 *080"},
        {"never: echoes change nothing", false, "E160 E160 E160 E160 E200", "*050 *050 *050 *050 *050 *050"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunSeconds(c.script, EchoCalibration(rules, c.measures)), c.lines) << c.name;

    EchoCalibration never(rules, false);
    never.markerSent(never.nextLine().marker, 10s);
    EXPECT_EQ(never.received('*', 10s + 160ms), 160ms);
    EXPECT_FALSE(never.calibrated());
}

TEST(EchoCalibration, OnlyAnEchoOfAMarkerStillOutCounts)
{
    EchoCalibration calibration;
    // Before any marker, and after the next line closed the second.
    EXPECT_FALSE(calibration.received('*', 5s));
    for (int i = 0; i < 3; ++i) {
        const EchoCalibration::Line line = calibration.nextLine();
        calibration.markerSent(line.marker, seconds(10 + i));
        if (i < 2) {
            EXPECT_EQ(calibration.received('*', seconds(10 + i) + 100ms), 100ms);
        }
    }
    calibration.nextLine();
    EXPECT_FALSE(calibration.received('*', 12s + 950ms)); // late: the window has closed
    EXPECT_FALSE(calibration.calibrated());
    EXPECT_EQ(calibration.nextLine().marker, '*');
}

// On a noisy line with a 50 ms delay each way: each second's marker reaches
// the caller 50 ms after it left, or never. Per second:
//   E      the caller echoes the marker as it arrives (back 100 ms after it left)
//   L      the line lost the marker; the caller sends a "*" anyway
//   S      the caller echoes a stray "*" of the line 40 ms before the marker
//          reaches it (back 60 ms after the marker left), then the marker
//   C      the caller leaves the marker unechoed; a late copy of an earlier
//          line reaches it 500 ms after the marker left, and it echoes that
//   R      the caller echoes the marker, then the late copy too
// Returns each second's line, as RunSeconds does.
std::string RunNoisySeconds(const std::string &script)
{
    constexpr Nanos kDelay = 50ms;
    EchoCalibration calibration;
    std::string shown;
    Nanos at = 1000s;
    for (const char second : script) {
        const EchoCalibration::Line line = calibration.nextLine();
        shown += Shown(line) + ' ';
        calibration.markerSent(line.marker, at);
        switch (second) {
        case 'E':
            calibration.markerReached(at + kDelay);
            calibration.received(line.marker, at + 2 * kDelay, at + kDelay);
            break;
        case 'L':
            calibration.markerLost();
            calibration.received('*', at + 2 * kDelay, at + kDelay);
            break;
        case 'S':
            calibration.received('*', at + 2 * kDelay - 40ms, at + kDelay - 40ms);
            calibration.markerReached(at + kDelay);
            calibration.received(line.marker, at + 2 * kDelay, at + kDelay);
            break;
        case 'C':
        case 'R':
            calibration.markerReached(at + kDelay);
            if (second == 'R')
                calibration.received(line.marker, at + 2 * kDelay, at + kDelay);
            calibration.copyReached(at + 500ms);
            calibration.received(line.marker, at + 500ms + kDelay, at + 500ms);
            break;
        }
        at += 1s;
    }
    return shown + Shown(calibration.nextLine());
}

TEST(EchoCalibration, EchoesCountOnlyForTheMarkerTheyAnswer)
{
    struct Case {
        const char *name;
        const char *script;
        const char *lines;
    };
    const Case cases[] = {
        {"echoes of markers that reached the caller calibrate", "EEE", "*045.0 *045.0 *045.0 #050.0"},
        {"a lost marker is a missed echo, whatever comes back", "EELEE",
         "*045.0 *045.0 *045.0 *045.0 *045.0 *045.0"},
        {"lost markers break a calibrated line", "EEELLL",
         "*045.0 *045.0 *045.0 #050.0 #050.0 #050.0 *050.0"},
        {"a stray echoed ahead of the marker neither counts nor blocks its echo", "SSS",
         "*045.0 *045.0 *045.0 #050.0"},
        {"the echo of a late copy of an earlier line answers no marker", "CCCEEE",
         "*045.0 *045.0 *045.0 *045.0 *045.0 *045.0 #050.0"},
        {"a late copy after the marker's echo changes nothing", "RRR", "*045.0 *045.0 *045.0 #050.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunNoisySeconds(c.script), c.lines) << c.name;

    // Before the marker has reached the caller nothing it sends is an echo.
    EchoCalibration calibration;
    calibration.markerSent(calibration.nextLine().marker, 10s);
    EXPECT_FALSE(calibration.received('*', 10s + 60ms, 10s + 10ms));
    calibration.markerReached(10s + 50ms);
    EXPECT_FALSE(calibration.received('*', 10s + 90ms, 10s + 49ms));
    EXPECT_EQ(calibration.received('*', 10s + 100ms, 10s + 50ms), 100ms);
}

} // namespace
} // namespace tocksmith::sim
