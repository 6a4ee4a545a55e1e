#include "redial.h"

#include <array>

namespace tocksmith {

namespace {

// The texts the session shows for each failure (modem/modemlink.cpp,
// timesync/capture.cpp); a prefix stands for a text that goes on with the
// init string, the port settings or the service.
struct KnownMessage {
    const char *text;
    bool prefix;
    CallFailure failure;
};

constexpr std::array kKnownMessages{
    KnownMessage{"Busy", false, CallFailure::Busy},
    KnownMessage{"No Connect", false, CallFailure::NoAnswer},
    KnownMessage{"No Carrier Detect", false, CallFailure::NoAnswer},
    KnownMessage{"No Dialtone", false, CallFailure::NoDialtone},
    KnownMessage{"Unable To Synchronize Data With ", true, CallFailure::GarbledLine},
    KnownMessage{"Modem Not Responding To Initialization String: ", true, CallFailure::InitRefused},
    KnownMessage{"Unable To Find Modem, Check Connections.  ", true, CallFailure::NoModem},
    KnownMessage{"Modem Did Not Respond To Hangup Command.  ", true, CallFailure::HangupUnconfirmed},
};

} // namespace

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

CallFailure ClassifyCallFailure(const QString &message)
{
    for (const KnownMessage &known : kKnownMessages) {
        const QLatin1StringView text(known.text);
        if (known.prefix ? message.startsWith(text) : message == text)
            return known.failure;
    }
    return CallFailure::Other;
}

bool IsRedialable(CallFailure failure)
{
    switch (failure) {
    case CallFailure::Busy:
    case CallFailure::NoAnswer:
    case CallFailure::NoDialtone:
    case CallFailure::GarbledLine: return true;
    case CallFailure::InitRefused:
    case CallFailure::NoModem:
    case CallFailure::HangupUnconfirmed:
    case CallFailure::Other: return false;
    }
    return false;
}

bool ShouldRedial(const QStringList &messagesOfCall)
{
    bool redialable = false;
    for (const QString &message : messagesOfCall) {
        if (!IsRedialable(ClassifyCallFailure(message)))
            return false;
        redialable = true;
    }
    return redialable;
}

} // namespace tocksmith
