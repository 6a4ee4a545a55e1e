// When an unattended run dials again after a failed call, and after how long.
//
//   for (int attempt = 0;; ++attempt) {
//       const CallOutcome call = RunSyncSession(ctx, sinks);
//       if (call.received() || attempt >= retries || !ShouldRedial(call))
//           break;
//       waitFor(RedialDelay(attempt));                  // the line is hung up by now
//   }
//
// A service may have several numbers. One round dials them in turn, at once,
// while a call fails in a way another number may mend (busy, no answer, no
// dial tone); the waits above come between rounds, not between numbers:
//
//   const NumberRound round = DialRound(numbers.size(), [&](int index) { ... return call; });
//
// The waits grow (30 s, 2 min, 10 min) and then stay at 10 min: a service that
// is busy for longer is tried every ten minutes, so "--retry N" waits at most
// TotalRedialWait(N) between its calls, and a daily timer's run ends well
// within the day.
#pragma once

#include "calloutcome.h"

#include <chrono>
#include <functional>

namespace tocksmith {

inline constexpr std::chrono::seconds kFirstRedialDelay{30};
inline constexpr std::chrono::seconds kSecondRedialDelay{120};
inline constexpr std::chrono::seconds kLongestRedialDelay{600};

// The wait before redial number attempt + 1 (attempt 0: after the first call).
std::chrono::seconds RedialDelay(int attempt);
// All the waits of `retries` redials together.
std::chrono::seconds TotalRedialWait(int retries);

// Whether a failed call may be dialled again: its failure may go otherwise
// next time (IsRedialable), and no hang-up of it went unconfirmed.
bool ShouldRedial(const CallOutcome &call);

// Whether the round goes on to its next number after this call: it failed
// in a way another number may mend (IsMendedByAnotherNumber), and the line
// is known to be hung up.
bool ShouldTryNextNumber(const CallOutcome &call);

struct NumberRound {
    CallOutcome outcome; // the round's last call
    int last = 0;        // the index of the number that call dialled
};

// Calls numbers 0 to count - 1 in turn (placeCall(index)) until one call
// ends otherwise than ShouldTryNextNumber allows going on; at least one call.
NumberRound DialRound(int count, const std::function<CallOutcome(int index)> &placeCall);

} // namespace tocksmith
