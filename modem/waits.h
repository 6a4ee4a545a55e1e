// The timed waits that every modem exchange uses. Each returns what happened
// as one value: whether its word came, the time ran out, the user hung up or
// the port failed, and (only when the word came) the text read. Nothing is
// written through the caller's variables, so no exit can leave a previous
// wait's text or verdict looking like this one's.
#pragma once

#include "clock.h"
#include "context.h"
#include "serialport.h"

namespace tocksmith {

// Which final word WaitForConnect met.
enum ConnectResult : qint16 {
    ConnectOk = 0,
    ConnectTimeout = 1,
    ConnectNoCarrier = 2,
    ConnectNoDialtone = 3,
    ConnectBusy = 4,
};

enum class WaitOutcome {
    Matched,     // the word came; reply (and connect) hold what was read
    TimedOut,    // the wait's time ran out
    Interrupted, // the user hung up (session.state is StateUserHangup)
    PortFailed,  // a port operation failed: the device is gone or refused
};

struct WaitResult {
    WaitOutcome outcome = WaitOutcome::TimedOut;
    // Matched only, else empty. WaitForReply and WaitForConnect: everything
    // read up to and including the word (WaitForConnect: only for its token,
    // not for a failure word); WaitForMarker: the text before the marker.
    // From the residue alone it is the text before the token.
    QByteArray reply;
    // WaitForConnect only: ConnectOk for "CONNECT", else the failure word
    // that came first; ConnectTimeout when the time ran out.
    ConnectResult connect = ConnectTimeout;

    bool matched() const { return outcome == WaitOutcome::Matched; }
};

// A working buffer longer than this without a match is cut.
inline constexpr int kWaitBufferCap = 4000;

// Wait lengths, in seconds.
inline constexpr qint16 kProbeReplySeconds = 1;  // "OK" to the "AT" of a port probe
inline constexpr qint16 kInitReplySeconds = 5;   // "OK" to the initialisation string
inline constexpr qint16 kHangupReplySeconds = 1; // "OK" to the "AT" after hanging up
inline constexpr qint16 kConnectSeconds = 90;    // "CONNECT" after dialling
inline constexpr qint16 kMarkerSeconds = 15;     // each on-time marker of the capture
inline constexpr qint16 kSettleSeconds = 2;      // the modem settles before and after a command

// Lets events run (a Hangup click among them) for the span; nothing ends it early.
void Pause(EventPump &pump, Clock &clock, qint16 seconds);
// The same, for a span not of whole seconds.
void Pause(EventPump &pump, Clock &clock, MonoTime span);
// The input waits take the whole context: they sleep on the pump and the
// clock and read the session, whose residue they carry on and whose state a
// Hangup click changes while they sleep.
WaitResult WaitForReply(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds);
WaitResult WaitForMarker(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds);

// The next second the port frames by its on-time rule (setOnTimeRule): the
// oldest not yet taken, or the first to come before the deadline on the
// elapsed clock. Like the input waits it sleeps on the port and the
// deadline, returns Interrupted while the user hangs up and PortFailed when
// the port fails; the text comes only with Matched.
struct OnTimeWait {
    WaitOutcome outcome = WaitOutcome::TimedOut;
    std::optional<OnTimeText> text;

    bool matched() const { return outcome == WaitOutcome::Matched; }
};
OnTimeWait WaitForOnTimeText(Context &ctx, SerialPort &port, MonoTime deadline);
WaitResult WaitForConnect(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds);

} // namespace tocksmith
