// The four timed waits that every modem exchange uses.
#pragma once

#include "context.h"
#include "serialport.h"

namespace tocksmith {

// Result codes of WaitForConnect.
enum ConnectResult : qint16 {
    ConnectOk = 0,
    ConnectTimeout = 1,
    ConnectNoCarrier = 2,
    ConnectNoDialtone = 3,
    ConnectBusy = 4,
};

// A working buffer longer than this without a match is cut.
inline constexpr int kWaitBufferCap = 4000;

void Pause(Context &ctx, qint16 seconds);
void WaitForReply(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds,
                  QByteArray &reply, qint16 &timedOut);
void WaitForMarker(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds,
                   QByteArray &reply, qint16 &timedOut);
void WaitForConnect(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds,
                    QByteArray &reply, qint16 &result);

} // namespace tocksmith
