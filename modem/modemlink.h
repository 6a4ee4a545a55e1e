// Finding, initialising, dialling and hanging up the modem.
#pragma once

#include "context.h"
#include "serialport.h"

namespace tocksmith {

// Probes ports from portNumber (1 when 0) to 9 with "AT"; on return
// portNumber is the port that answered "OK" (left open) or 0.
void FindModem(Context &ctx, SerialPort &port, const QString &settings, qint16 &portNumber);

void InitialiseModem(Context &ctx);
void DialService(Context &ctx);
void HangUpAfterSession(Context &ctx);
void HangUpByUser(Context &ctx);

} // namespace tocksmith
