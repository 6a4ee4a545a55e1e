// How a call ended, as a value. The step that fails a call (the modem link,
// the capture, a sink that refuses a sample, the user's hang-up) names its
// failure there and then; nothing reads it back from the text the user was
// shown. That text is a row of the one table below, so the window, the
// console, calls.log and the redial all tell a failure alike.
//
// Whether dialling again may mend a failure belongs to the failure: a busy
// line or a noisy one may go otherwise in a minute, a modem that refused its
// initialisation string refuses it again, and after a hang-up the modem did
// not confirm the line may still be open, so no second call may follow it
// whatever else went wrong. A modem that went away (unplugged mid-call) is
// the computer's fault, not the service's: no call can follow it until
// someone plugs it in again, and what fails after it only follows from it.
#pragma once

#include <QString>

#include <optional>

namespace tocksmith {

enum class CallFailure {
    NoModem,           // no port answered "AT"
    InitRefused,       // the modem did not answer its initialisation string
    UndialableNumber,  // the number holds a character a modem cannot dial
    NoAnswer,          // nobody, or no modem, answered
    NoDialtone,        // the line is in use or not plugged in
    Busy,              // the service's line is busy
    GarbledLine,       // no sound second in the capture's time: noise on this call's line
    SinkRefused,       // a time daemon would not take a sample
    HangupUnconfirmed, // the modem did not confirm the hang-up
    Cancelled,         // the user hung up
    DeviceVanished,    // the modem's device went away during the call
};

// Busy, no answer, no dial tone and a garbled line may go another way on
// the next call; the others need the user, or make another call unsafe.
bool IsRedialable(CallFailure failure);
// Busy, no answer and no dial tone may go another way at another number of
// the service; a line that answered and then failed tells nothing of the
// others.
bool IsMendedByAnotherNumber(CallFailure failure);

// A message a call can end with, and the failure it tells. %1, %2, %3 stand
// for what the failing step fills in.
struct FailureMessage {
    CallFailure failure;
    const char *text;
};

// clang-format off
inline constexpr FailureMessage kNoModemMessage{CallFailure::NoModem, "Unable To Find Modem, Check Connections.  Comm Port Set To %1"};
inline constexpr FailureMessage kInitRefusedMessage{CallFailure::InitRefused, "Modem Not Responding To Initialization String: %1"};
inline constexpr FailureMessage kUndialableNumberMessage{CallFailure::UndialableNumber, "The telephone number holds %1, which a modem cannot dial, so it was not dialled. A number holds only %2; correct it in Options %3 Time."};
inline constexpr FailureMessage kNumberWithoutDigitMessage{CallFailure::UndialableNumber, "The telephone number holds no digit, so it was not dialled; enter the number in Options %1 Time."};
inline constexpr FailureMessage kNoConnectMessage{CallFailure::NoAnswer, "No Connect"};
inline constexpr FailureMessage kNoCarrierMessage{CallFailure::NoAnswer, "No Carrier Detect"};
inline constexpr FailureMessage kNoDialtoneMessage{CallFailure::NoDialtone, "No Dialtone"};
inline constexpr FailureMessage kBusyMessage{CallFailure::Busy, "Busy"};
// The service's own words (timeservice.h).
inline constexpr FailureMessage kGarbledLineMessage{CallFailure::GarbledLine, "%1"};
// The sink's reason, naming the socket or segment.
inline constexpr FailureMessage kSinkRefusedMessage{CallFailure::SinkRefused, "%1"};
inline constexpr FailureMessage kNoHangupAnswerMessage{CallFailure::HangupUnconfirmed, "Modem Did Not Respond To Hangup Command.  Please Verify That Disconnection Was Completed In Order To Avoid Extensive Long Distance Charges"};
// The device was unplugged or its driver gave it up; a modem left on the
// line cannot be told to hang up.
inline constexpr FailureMessage kDeviceVanishedMessage{CallFailure::DeviceVanished, "Modem Was Disconnected During The Call, Check Connections.  Please Verify That The Line Was Hung Up In Order To Avoid Extensive Long Distance Charges"};
// Never shown: the user knows. It stands for the call in calls.log and the console's report.
inline constexpr FailureMessage kCancelledMessage{CallFailure::Cancelled, "Session Cancelled"};
// clang-format on

struct CallOutcome {
    // None when the call gave its time.
    std::optional<CallFailure> failure;
    // What the user was told of the failure; after more than one, the last.
    QString message;
    // Some hang-up of this call went unconfirmed: the line may still be open.
    bool hangupUnconfirmed = false;
    // The service's modem answered (CONNECT): the number dialled reached it.
    bool answered = false;
    // Why, when the step can tell more than its message says (which device,
    // the system's error, the remedy); shown after the message.
    QString reason{};

    bool received() const { return !failure; }
    // Adds a failure that came later in the call: its message is now the
    // call's, and an unconfirmed hang-up stays on record.
    void add(const CallOutcome &later);
};

// A call that failed with this message, its blanks filled in.
template <typename... Args>
CallOutcome FailedCall(const FailureMessage &message, const Args &...args)
{
    QString text = QString::fromUtf8(message.text);
    if constexpr (sizeof...(Args) > 0)
        text = text.arg(args...);
    return {message.failure, text, message.failure == CallFailure::HangupUnconfirmed, false, {}};
}

} // namespace tocksmith
