// What becomes of a call's bound (errorbound.h) after the call, where every
// layer that shows or ages a received time can reach it: how it grows with
// the received time's age, and how it reads.
#pragma once

#include "clock.h"
#include "receivedtime.h"

#include <QString>

#include <chrono>
#include <optional>

namespace tocksmith {

// How far a computer's crystal may run from its nominal rate when the
// record has measured no drift (parts per million).
inline constexpr double kUnknownDriftPpm = 100;

// The bound of a received time `age` after its marker, on an elapsed clock
// whose rate the record measured as drifting by `driftPpm`, if it did.
double AgedUncertaintyMs(double callUncertaintyMs, std::chrono::nanoseconds age,
                         std::optional<double> driftPpm);

// The received time's bound at `now` on the elapsed clock: the call's,
// aged since its marker.
double ReceivedUncertaintyMs(const ReceivedTime &received, std::optional<double> driftPpm, MonoTime now);

// An NTP shared-memory segment's precision for a bound: the power of two
// of seconds that covers it.
int NtpPrecisionFor(double uncertaintyMs);

// "± 3 ms": whole milliseconds, rounded up so that the figure shown never
// claims more than the bound; never "± 0 ms". A console that may not show
// "±" passes "+/-".
QString UncertaintyText(double uncertaintyMs, QStringView plusMinus = u"\u00b1");

} // namespace tocksmith
