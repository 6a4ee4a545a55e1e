// NIST's loop-back calibration as the simulated service runs it, second by
// second without a clock: when the marker turns to "#", what advance the
// line then shows, and how echoes that stop or come back wrong are treated.
#include "nistcalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace tocksmith::sim {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

std::string Shown(const NistCalibration::Line &line)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%05.1f", line.marker,
                  duration<double, std::milli>(line.advance).count());
    return text;
}

// One token per second, each after that second's marker went out:
//   -      no echo
//   E160   the marker's own character back after 160 ms
//   EE160  the same twice, the second 10 ms later
//   x160   another byte (a garbled echo), "*160" a "*" whatever was sent
// Returns each second's line as "*045.0" and, last, the line that follows.
std::string RunSeconds(const std::string &script)
{
    NistCalibration calibration;
    std::istringstream tokens(script);
    std::string token;
    std::string shown;
    Nanos at = 1000s;
    while (tokens >> token) {
        const NistCalibration::Line line = calibration.nextLine();
        shown += Shown(line) + ' ';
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
    return shown + Shown(calibration.nextLine());
}

TEST(NistCalibration, EchoesSetTheAdvance)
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

TEST(NistCalibration, OnlyAnEchoOfAMarkerStillOutCounts)
{
    NistCalibration calibration;
    // Before any marker, and after the next line closed the second.
    EXPECT_FALSE(calibration.received('*', 5s));
    for (int i = 0; i < 3; ++i) {
        const NistCalibration::Line line = calibration.nextLine();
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
// Returns each second's line, as RunSeconds does.
std::string RunNoisySeconds(const std::string &script)
{
    constexpr Nanos kDelay = 50ms;
    NistCalibration calibration;
    std::string shown;
    Nanos at = 1000s;
    for (const char second : script) {
        const NistCalibration::Line line = calibration.nextLine();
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
        }
        at += 1s;
    }
    return shown + Shown(calibration.nextLine());
}

TEST(NistCalibration, EchoesCountOnlyForTheMarkerTheyAnswer)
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
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunNoisySeconds(c.script), c.lines) << c.name;

    // Before the marker has reached the caller nothing it sends is an echo.
    NistCalibration calibration;
    calibration.markerSent(calibration.nextLine().marker, 10s);
    EXPECT_FALSE(calibration.received('*', 10s + 60ms, 10s + 10ms));
    calibration.markerReached(10s + 50ms);
    EXPECT_FALSE(calibration.received('*', 10s + 90ms, 10s + 49ms));
    EXPECT_EQ(calibration.received('*', 10s + 100ms, 10s + 50ms), 100ms);
}

} // namespace
} // namespace tocksmith::sim
