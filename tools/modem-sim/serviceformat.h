// What sets one telephone time service apart from another, as one row of a
// table: its name, its banner, the text it sends for each second and where in
// it the on-time instant falls, whether and how it measures the line from
// echoes, which characters noise may put into a line as false markers, and
// what its calls are like (the dial's result, how long the service stays on
// the line). The service's timing, its line and its noise (timeservice.h)
// are the same for every row, so a further service is a further row.
#pragma once

#include "echocalibration.h"
#include "linenoise.h"
#include "tf583code.h"
#include "timecode.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocksmith::sim {

enum class Service { Nist, Usno, Tf583 };

struct ServiceFormat {
    Service service;
    std::string_view name; // as --service names it
    // Lines sent once after the connection, before the first time code.
    std::vector<std::string> (*banner)();
    // The second `named`: lead goes out ahead, onTime at the instant, which
    // is `advance` before the second (the service's own guess at the line's
    // delay; none for a service that does not measure it). `marker` is the
    // character the calibration chose ("*" or "#"), which the caller echoes.
    SecondText (*second)(const LineSecond &named, std::chrono::nanoseconds advance, char marker);
    // Echoes of the markers measure the line; none: the service never does.
    std::optional<LoopBackRules> loopBack;
    std::string_view markerCharacters;
    // The dial's result unless --connect says otherwise.
    std::string_view connectText;
    // The service hangs up after this long unless --call-length says otherwise.
    double callSeconds;
    // Where the service's second falls in its on-time character, in bit
    // times from the character's start bit: NIST's is the middle of the
    // stop bit, USNO's and TF.583's the start. The generator sends the
    // character generatorLate after that (USNO's 1.7 ms).
    double onTimeBits;
    std::chrono::nanoseconds generatorLate;
    // Whose TF.583 generator the row is; Ptb for the other services.
    Tf583Variant variant = Tf583Variant::Ptb;
};

const ServiceFormat &FormatOf(Service service, Tf583Variant variant = Tf583Variant::Ptb);
// The row --service names, or none.
const ServiceFormat *FormatNamed(std::string_view name);

} // namespace tocksmith::sim
