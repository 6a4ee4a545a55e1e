// The modem's own report of its last call, and what it says of the line.
//
// Many modems (USRobotics, Conexant and Lucent chip sets, Motorola SM56,
// Multi-Tech) answer AT#UD after a call with the Unimodem diagnostic report:
// information lines of the form
//
//     DIAG <2A4D3263 10=1F 11=0C 12=52>
//
// "DIAG", a space, '<', the token 2A4D3263, then key=value pairs separated
// by spaces, then '>'. Keys are one or two hexadecimal digits; values are
// hexadecimal numbers (leading zeros may be left out) unless the key's entry
// says otherwise (the V.8 menus of keys 4 and 5 are quoted strings). A
// modem may send one line or many, then OK; one without the command answers
// ERROR. Sources: the USRobotics 56K and 5631 command references ("#UD - Last
// Call Status Report", Table 4-16), the Conexant "Commands for Host-Processed
// Modems" reference (Table 3-4 and the callCleared codes of Table 3-12,
// taken from ITU-T V.58), the Motorola SM56 AT command reference (Table 6),
// the Multi-Tech MT5600SMI developer's guide (Table 5-13, an example report).
//
//   if (const std::optional<LineDiagnostics> line = ParseLineDiagnostics(answer))
//       record(line->roundTripDelayMs);
//   const LineVerdict verdict = LineLooksPacketSwitched(line, echoRoundTrips);
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

namespace tocksmith {

// The keys the references name and this program reads; any other key, and a
// named key whose value is no number in the key's documented range, stays in
// LineDiagnostics::other as the modem sent it.
enum class DiagnosticKey {
    Revision = 0x0,        // the report's revision, two digits "d.d"
    CallSetupResult = 0x1, // 0 no previous call, 1 no dial tone, 3 busy, 7 answer tone...
    ReceivedLevel = 0x10,  // -dBm, 0-0x2F
    TransmitLevel = 0x11,  // -dBm, 0-0x1F
    NoiseLevel = 0x12,     // -dBm, 0-0x64
    Nmse = 0x13,           // normalised mean squared error, 0x64 = the least distance between symbols
    NearEchoLoss = 0x14,   // dB, 0-0x3F
    FarEchoLoss = 0x15,    // dB, 0-0x3F
    FarEchoDelay = 0x16,   // ms (two digits in one reference, four in the others)
    RoundTripDelay = 0x17, // ms, 0-0xFFF
    CarrierLosses = 0x30,  // temporary carrier losses
    RateRenegotiations = 0x31,
    RetrainsRequested = 0x32,
    RetrainsGranted = 0x33,
    FinalTransmitRate = 0x34, // bit/s, 0-0xFA00
    FinalReceiveRate = 0x35,
    TerminationCause = 0x60, // V.58's callCleared code: TerminationCauseText
};

struct LineDiagnostics {
    QString revision; // "0.9", "1.0"; empty when not reported
    std::optional<int> callSetupResult;
    // The levels are reported as magnitudes of -dBm and kept in dBm: 0x1F
    // is -31.
    std::optional<int> receivedLevelDbm;
    std::optional<int> transmitLevelDbm;
    std::optional<int> noiseLevelDbm;
    std::optional<int> nmse;
    std::optional<int> nearEchoLossDb;
    std::optional<int> farEchoLossDb;
    std::optional<int> farEchoDelayMs;
    // The modems measure it while training V.34 and faster; a V.22 or Bell
    // 212A call, the time services' modulations, may report none, or 0.
    std::optional<int> roundTripDelayMs;
    std::optional<int> carrierLosses;
    std::optional<int> rateRenegotiations;
    std::optional<int> retrainsRequested;
    std::optional<int> retrainsGranted;
    std::optional<int> finalTransmitRate;
    std::optional<int> finalReceiveRate;
    std::optional<int> terminationCause;
    // Every other pair, key in upper-case hex without leading zeros, value
    // as sent, in the order they came; a key sent again keeps its place and
    // takes the later value, as a named key does.
    QList<std::pair<QString, QString>> other;

    bool operator==(const LineDiagnostics &) const = default;
};

// The modem's whole answer to AT#UD, echo, OK and noise included. None when
// it holds no report line (ERROR, silence, garbage). Lines may end in CR, LF
// or both; keys and values in either case; a line without its '>' counts to
// its end, but the pair at the very end of an answer cut off mid-line is left
// out, as it may be cut too.
std::optional<LineDiagnostics> ParseLineDiagnostics(QByteArrayView answer);

// "carrier lost", "hung up by the computer (ATH)"..., or "cause 0x3B" for a
// code the table does not name.
QString TerminationCauseText(int cause);

// A circuit's round trip: the farthest call on Earth, to the antipodes, runs
// some 20 000 km on the great circle and perhaps 26 000 km of cable, which
// at ITU-T G.114's planning figure for optical fibre, 5 µs/km, is 130 ms
// each way, 260 ms there and back; digital exchanges add well under a
// millisecond each. A packet path adds a codec's frames, a jitter buffer at
// each end and the network's queues. (A geostationary satellite hop, about
// 540 ms and rare on telephone routes now, is a circuit beyond this too.)
inline constexpr double kLongestCircuitRoundTripMs = 300;
// A circuit keeps its delay for the whole call; what varies is the
// equipment at each end: a DSP modem adds up to 20 ms of jitter (NRC's note
// on its telephone time service) and a USB serial adapter hands bytes on at
// its latency timer (16 ms by default on FTDI's). Both at their worst,
// uniformly spread, put the middle half of the round trips within about
// 11 ms. Adaptive jitter buffers and network queues move a packet path by
// tens of ms.
inline constexpr double kWidestCircuitEchoSpreadMs = 15;
// The spread is that of the middle half (the interquartile range), so that
// a late echo or two (a busy moment of either computer) do not decide.
inline constexpr double kEchoSpreadLowQuantile = 0.25;
inline constexpr double kEchoSpreadHighQuantile = 0.75;
// Fewer round trips than this say nothing of their spread.
inline constexpr int kFewestEchoesForSpread = 5;

struct LineVerdict {
    bool packetSwitched = false;
    // When packet-switched: the error calibrated or not is only known to
    // within ± this, half the longest round trip seen.
    std::optional<double> accuracyMs;
    QString reason;
};

// Whether the line behaves like a packet-switched one (VoIP, a telephone
// adapter) rather than a circuit: the modem's round trip (report, if any)
// far beyond a circuit's, or the round trips the service measured from the
// echoes (one per line, in the order they came) spread by tens of ms.
LineVerdict LineLooksPacketSwitched(const std::optional<LineDiagnostics> &report,
                                    const QList<std::chrono::microseconds> &echoRoundTrips);

} // namespace tocksmith
