#include "calloutcome.h"

namespace tocksmith {

bool IsRedialable(CallFailure failure)
{
    switch (failure) {
    case CallFailure::Busy:
    case CallFailure::NoAnswer:
    case CallFailure::NoDialtone:
    case CallFailure::GarbledLine: return true;
    case CallFailure::NoModem:
    case CallFailure::InitRefused:
    case CallFailure::UndialableNumber:
    case CallFailure::SinkRefused:
    case CallFailure::HangupUnconfirmed:
    case CallFailure::Cancelled:
    case CallFailure::DeviceVanished: return false;
    }
    return false;
}

bool IsMendedByAnotherNumber(CallFailure failure)
{
    switch (failure) {
    case CallFailure::Busy:
    case CallFailure::NoAnswer:
    case CallFailure::NoDialtone: return true;
    case CallFailure::NoModem:
    case CallFailure::InitRefused:
    case CallFailure::UndialableNumber:
    case CallFailure::GarbledLine:
    case CallFailure::SinkRefused:
    case CallFailure::HangupUnconfirmed:
    case CallFailure::Cancelled:
    case CallFailure::DeviceVanished: return false;
    }
    return false;
}

void CallOutcome::add(const CallOutcome &later)
{
    failure = later.failure;
    message = later.message;
    reason = later.reason;
    hangupUnconfirmed = hangupUnconfirmed || later.hangupUnconfirmed;
    answered = answered || later.answered;
}

} // namespace tocksmith
