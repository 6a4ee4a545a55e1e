// What sets one telephone time service apart from another, as one row of a
// table: its banner, the text it sends for each second and where in it the
// on-time instant falls, whether it measures the line from echoes, and which
// characters noise may put into a line as false markers. The service's
// timing, its line and its noise (timeservice.h) are the same for every row,
// so a further service is a further row.
#pragma once

#include "linenoise.h"
#include "options.h"
#include "timecode.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tocksmith::sim {

struct ServiceFormat {
    Service service;
    // Lines sent once after the connection, before the first time code.
    std::vector<std::string> (*banner)();
    // The second `named`: lead goes out ahead, onTime at the instant, which
    // is `advance` before the second (the service's own guess at the line's
    // delay; none for a service that does not measure it). `marker` is the
    // on-time character the calibration chose.
    SecondText (*second)(const LineSecond &named, std::chrono::nanoseconds advance, char marker);
    // Echoes of the markers measure the line (NIST's loop-back).
    bool echoCalibrates;
    std::string_view markerCharacters;
};

const ServiceFormat &FormatOf(Service service);

} // namespace tocksmith::sim
