// How far a call's offset may stand from the service's time: the half-width
// of an interval around the reported offset that holds the true one in 95 %
// of calls.
//
// - A calibrated call (the service measured the line's delay from the
//   echoed markers) is off by what that measurement cannot see: a path
//   slower one way than the other (a modem's buffers may do that; NIST
//   gives "a millisecond or two" for calibrated calls), the scatter of the
//   seconds it kept, and the stamp.
// - An uncalibrated call is late by the line's real one-way delay less the
//   delay the service assumed when it sent its marker early (NIST's
//   advance, 45 ms; the European code's delay field, 50 ms at PTB; USNO
//   assumes none). Modems and lines take 20 to 200 ms one way, so the
//   offset may be off by as much as the further end of that range from
//   the assumed delay, besides its scatter and the stamp.
// - The scatter of the kept seconds: Student's t for their number times
//   their standard deviation over the root of their number, and never less
//   than half their spread.
// - The stamp: a byte is read once its stop bit is in, and the capture
//   places the second where its service's rule puts it in the on-time
//   character, taking the stamp for the end of the stop bit (capture.h,
//   SecondStart). Which part of the stop bit a receiver takes for the
//   character's end is half a bit time unknown, and the read itself is
//   stamped to within kStampMs. USNO's generator is late by 1.7 ms give
//   or take 0.4 ms; the capture takes the 1.7 ms, and the 0.4 ms left is
//   far inside the bound of a call that is never calibrated.
// - A received time that has aged since its marker (Update a minute after
//   the call) has gathered the error of the elapsed clock, which runs at
//   the computer's oscillator: the drift the record measured, else what a
//   common crystal may be off.
//
// The bounds are sums of their parts, not a root of squares: the parts are
// few, some are limits rather than spreads, and a bound that is loose by a
// fraction is better than one that misses.
#pragma once

#include "samplefilter.h"
#include "uncertainty.h" // what the bound becomes: AgedUncertaintyMs, NtpPrecisionFor

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace tocksmith {

// One-way delays of a modem and its line, milliseconds.
inline constexpr double kLeastLineDelayMs = 20;
inline constexpr double kMostLineDelayMs = 200;
// What a calibrated measurement cannot see of a line's asymmetry.
inline constexpr double kCalibrationResidualMs = 1.5;
// How well the port's reader stamps the read that brought a byte.
inline constexpr double kStampMs = 0.25;
// A serial character: a start bit, eight data bits, a stop bit.
inline constexpr int kCharacterBits = 10;

struct CallBoundFacts {
    FilteredOffset filtered;
    bool calibrated = false;
    // How early the service sent its marker for a line it did not
    // calibrate (ms); nothing when it assumes no delay.
    std::optional<double> assumedDelayMs;
    // The connection's speed (bit/s); 0 when it is not known, and the
    // slowest line a service answers on (300 bit/s) stands for it.
    qint32 bitRate = 0;
    // The part of the on-time character's own time the capture could not
    // take off (ms): without a speed in CONNECT the port's stood for the
    // line's, which may be as slow as 300 bit/s.
    double unplacedCharacterMs = 0;
};

// The call's bound, milliseconds.
double CallUncertaintyMs(const CallBoundFacts &facts);

} // namespace tocksmith
