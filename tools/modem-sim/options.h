// The simulator's command line. Everything a test or the demo may want to
// vary is an option, so one binary covers a good modem and every fault.
#pragma once

#include "linenoise.h"
#include "serviceformat.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tocksmith::sim {

// How a dial ends, or what goes wrong during a call.
struct Faults {
    enum class Dial { None, Busy, NoCarrier, NoDialtone, NoDialTone, NoAnswer };
    Dial dial = Dial::None;
    bool silent = false;               // never answers anything, not even an echo
    NoiseSettings noise;               // damage to the time-code seconds (linenoise.h)
    bool flood = false;                // junk at full speed instead of time codes
    bool noEscape = false;             // "+++" is not recognised, so ATH goes down the line
    std::optional<double> dropAfter;   // seconds of connection, then NO CARRIER
    std::optional<double> vanishAfter; // seconds of connection, then the device goes
};

struct Options {
    Service service = Service::Nist;
    double offsetSeconds = 0; // service clock = system clock + offset
    std::string linkPath;
    double ringSeconds = 3;            // dial to result
    std::string connectText;           // empty: the service's own (serviceformat.h)
    std::optional<double> callSeconds; // the service hangs up after this long
    std::vector<std::string> rejected; // whole command lines answered ERROR
    // Numbers whose dial ends BUSY, whatever --fault says: one service number
    // of several engaged while the others answer.
    std::vector<std::string> busyNumbers;
    Faults faults;
    std::string logPath;
    bool echo = true;           // power-on and ATZ/AT&F echo setting
    std::set<int> answerSpeeds; // empty: any speed
    std::optional<unsigned> seed;
    // The telephone line, each way: delay +- jitter, in milliseconds. Without
    // --line-delay a marker sent as early as the service's assumed delay (NIST
    // 45 ms, TF.583 50 ms) arrives on its second, and a USNO one (sent on the
    // second) too.
    std::optional<double> lineDelayMs;
    double jitterMs = 0;
    bool echoLoop = true; // the caller's online bytes reach the service
    // --tf583-echo never: the echoes reach the service, which never measures.
    bool echoMeasures = true;
    // --tf583-variant: whose generator's line the TF.583 service sends.
    Tf583Variant tf583Variant = Tf583Variant::Ptb;
    // A second added at the end of the month the service clock is in when
    // the simulator starts (timecode.h, LeapSchedule).
    bool leapSecond = false;
    // Each character takes its ten bit times at the speed CONNECT names, as
    // on a real line; off, the line's bytes come at once.
    bool pacing = true;
    bool help = false;

    double effectiveLineDelayMs() const;
    // The speed the CONNECT text names (bit/s); "CONNECT" alone is 300.
    int lineBitRate() const;
    std::string effectiveConnectText() const;
    double effectiveCallSeconds() const;
};

inline constexpr double kMaxLineDelayMs = 400; // the echo must be back within the second
inline constexpr double kMaxJitterMs = 50;

// Parses argv; on a bad command line returns nullopt with a message in error.
std::optional<Options> ParseOptions(const std::vector<std::string> &args, std::string &error);
std::string UsageText();

} // namespace tocksmith::sim
