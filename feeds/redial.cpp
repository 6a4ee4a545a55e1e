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

} // namespace tocksmith
