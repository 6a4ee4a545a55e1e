#include "redial.h"

namespace tocksmith {

std::chrono::seconds RedialDelay(int attempt)
{
    if (attempt <= 0)
        return kFirstRedialDelay;
    if (attempt == 1)
        return kSecondRedialDelay;
    return kLongestRedialDelay;
}

std::chrono::seconds TotalRedialWait(int retries)
{
    std::chrono::seconds total{0};
    for (int attempt = 0; attempt < retries; ++attempt)
        total += RedialDelay(attempt);
    return total;
}

bool ShouldRedial(const CallOutcome &call)
{
    return call.failure && IsRedialable(*call.failure) && !call.hangupUnconfirmed;
}

bool ShouldTryNextNumber(const CallOutcome &call)
{
    return call.failure && IsMendedByAnotherNumber(*call.failure) && !call.hangupUnconfirmed;
}

NumberRound DialRound(int count, const std::function<CallOutcome(int index)> &placeCall)
{
    NumberRound round;
    for (int index = 0;; ++index) {
        round.outcome = placeCall(index);
        round.last = index;
        if (index + 1 >= count || !ShouldTryNextNumber(round.outcome))
            return round;
    }
}

} // namespace tocksmith
