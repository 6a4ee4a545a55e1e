// When an unattended run dials again after a failed call, and after how long.
//
//   for (int attempt = 0;; ++attempt) {
//       const QStringList messages = runOneCall();      // the call's message texts
//       if (callSucceeded || attempt >= retries || !ShouldRedial(messages))
//           break;
//       waitFor(RedialDelay(attempt));                  // the line is hung up by now
//   }
//
// The waits grow (30 s, 2 min, 10 min) and then stay at 10 min: a service that
// is busy for longer is tried every ten minutes, so "--retry N" waits at most
// TotalRedialWait(N) between its calls, and a daily timer's run ends well
// within the day.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

namespace tocksmith {

inline constexpr std::chrono::seconds kFirstRedialDelay{30};
inline constexpr std::chrono::seconds kSecondRedialDelay{120};
inline constexpr std::chrono::seconds kLongestRedialDelay{600};

// The wait before redial number attempt + 1 (attempt 0: after the first call).
std::chrono::seconds RedialDelay(int attempt);
// All the waits of `retries` redials together.
std::chrono::seconds TotalRedialWait(int retries);

enum class CallFailure {
    Busy,              // "Busy"
    NoAnswer,          // "No Connect", "No Carrier Detect": nobody or no modem answered
    NoDialtone,        // "No Dialtone": the line is in use or not plugged in
    GarbledLine,       // "Unable To Synchronize Data With …": noise on this call's line
    InitRefused,       // "Modem Not Responding To Initialization String: …"
    NoModem,           // "Unable To Find Modem, Check Connections.  …"
    HangupUnconfirmed, // "Modem Did Not Respond To Hangup Command.  …"
    Other,             // anything else, the user's own cancel included
};

// Which failure a message of the session names.
CallFailure ClassifyCallFailure(const QString &message);
// Busy, no answer, no dial tone and a garbled line may go another way on the
// next call; the other failures need the user (a modem that refuses its
// initialisation string refuses it again) or make another call unsafe (a line
// whose hang-up was not confirmed may still be open).
bool IsRedialable(CallFailure failure);
// Whether a failed call, given every message it showed, may be dialled again:
// some message must name a redialable failure, and none may forbid one.
bool ShouldRedial(const QStringList &messagesOfCall);

} // namespace tocksmith
