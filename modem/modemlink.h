// Finding, initialising, dialling and hanging up the modem.
#pragma once

#include "clock.h"
#include "context.h"
#include "portreason.h"
#include "serialport.h"

#include <chrono>

namespace tocksmith {

// What a "~" of the hang-up string pauses. The "+++" escape needs silence of
// the modem's guard time on both sides (S12, 50 fiftieths of a second by
// default); a pause of exactly that would leave it to chance whether a modem
// whose timer starts a little late still sees the escape, and a modem that
// misses it stays on line at the caller's expense.
inline constexpr MonoTime kEscapeGuard = std::chrono::seconds(1);
inline constexpr MonoTime kEscapeGuardMargin = std::chrono::milliseconds(100);
inline constexpr MonoTime kHangupPause = kEscapeGuard + kEscapeGuardMargin;
// After the hang-up of a call that connected, the modem is asked for its
// report of the line (AT#UD, linediagnostics.h); a modem without one answers
// ERROR at once or says nothing, and costs at most this.
inline constexpr MonoTime kLineReportBound = std::chrono::milliseconds(800);

// Probes ports from portNumber (1 when 0) to 9 with "AT"; on return
// portNumber is the port that answered "OK" (left open) or 0. Returns what
// each port tried did, for the reason when none answered.
QList<PortProbe> FindModem(Context &ctx, SerialPort &port, const QString &settings, qint16 &portNumber);

// These take the whole context: they drive the port through the waits, show
// each step on the view, read the settings and note failures in the session
// that a Hangup click may change under them.
void InitialiseModem(Context &ctx);
void DialService(Context &ctx);
void HangUpAfterSession(Context &ctx);
void HangUpByUser(Context &ctx);

} // namespace tocksmith
