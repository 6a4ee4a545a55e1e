// When an unattended run dials again after a failed call, and after how long.
//
//   for (int attempt = 0;; ++attempt) {
//       const CallOutcome call = RunSyncSession(ctx, sinks);
//       if (call.received() || attempt >= retries || !ShouldRedial(call))
//           break;
//       waitFor(RedialDelay(attempt));                  // the line is hung up by now
//   }
//
// The waits grow (30 s, 2 min, 10 min) and then stay at 10 min: a service that
// is busy for longer is tried every ten minutes, so "--retry N" waits at most
// TotalRedialWait(N) between its calls, and a daily timer's run ends well
// within the day.
#pragma once

#include "calloutcome.h"

#include <chrono>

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

} // namespace tocksmith
