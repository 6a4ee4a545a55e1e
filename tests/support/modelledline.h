// Calls over modelled telephone lines on scripted time, to see how often a
// call's bound holds the truth: a line of a given one-way delay whose every
// line and echo jitters, whose echo path may be a little slower or faster
// than the way in, and that loses or garbles some lines. Each call is drawn
// from its seed (the service's clock ahead of the system's by a random
// amount, the jitter, the losses), so a table of them is the same on every
// machine. The test of the bound's coverage and the benchmark run the same
// calls.
#pragma once

#include "clock.h"
#include "timeservice.h"

#include <cstdint>
#include <optional>

namespace tocksmith::test {

struct LineConditions {
    const TimeService &service;
    bool calibrate;     // the caller echoes the markers (the preference on)
    double oneWayMs;    // the line's delay
    double jitterMs;    // standard deviation of each line's and each echo's delay
    double asymmetryMs; // the echo path is slower by up to this, or faster, per call
    double lostLines;   // share of lines lost; half as many again have a digit changed
};

struct ModelledCall {
    bool received = false;
    bool calibrated = false;
    double errorMs = 0; // the reported offset minus the true one
    double boundMs = 0; // the call's uncertaintyMs
    bool covered() const { return received && std::abs(errorMs) <= boundMs; }
};

ModelledCall RunModelledCall(const LineConditions &line, std::uint32_t seed);

} // namespace tocksmith::test
