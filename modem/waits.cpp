// Timed waits on modem input. Every exchange with the modem writes a command
// and then waits a bounded time for a word in the answer; these four routines
// are that wait. They share one rule set so that discovery, dialling, the
// hang-up and the time-code capture all read modem input the same way:
//
// - inputResidue carries input past a token from one wait to the next (the
//   capture reads two markers that may arrive in one read);
// - while sessionState is 30 (the user hung up) an input wait returns at once,
//   leaving its flag or result alone, so the interrupted step can tell;
// - each pass reads the port at most once, then sleeps in the event pump until
//   input, a click or the deadline: a Hangup click runs nested inside a pass,
//   and an idle wait costs no processor time;
// - a failing port operation ends the wait with its outputs untouched.
#include "waits.h"

#include "clock.h"

namespace tocksmith {

namespace {

enum class WaitKind { Reply, Marker, Connect };

MonoTime Seconds(qint16 seconds)
{
    return std::chrono::seconds(seconds);
}

// The first step of every input wait. Returns true when the residue already
// held the token and the wait is over.
bool TakeFromResidue(Context &ctx, const QByteArray &token, QByteArray &buffer, QByteArray &reply)
{
    if (ctx.inputResidue.isEmpty()) {
        buffer.clear();
        return false;
    }
    const qsizetype p = ctx.inputResidue.indexOf(token);
    if (p >= 0) {
        reply = ctx.inputResidue.left(p);
        ctx.inputResidue = ctx.inputResidue.mid(p + token.size());
        return true;
    }
    buffer = ctx.inputResidue;
    return false;
}

// The tests applied after each read; true when one matched and the wait ends.
bool TestBuffer(Context &ctx, WaitKind kind, const QByteArray &token, const QByteArray &buffer,
                QByteArray &reply, qint16 &result)
{
    switch (kind) {
    case WaitKind::Reply:
        if (buffer.contains(token)) {
            reply = buffer;
            return true;
        }
        return false;
    case WaitKind::Marker: {
        const qsizetype p = buffer.indexOf(token);
        if (p < 0)
            return false;
        reply = buffer.left(p);
        ctx.inputResidue = buffer.mid(p + token.size());
        return true;
    }
    case WaitKind::Connect:
        if (buffer.contains("NO CARRIER")) {
            result = ConnectNoCarrier;
            return true;
        }
        if (buffer.contains("NO DIALTONE") || buffer.contains("NO DIAL TONE")) {
            result = ConnectNoDialtone;
            return true;
        }
        if (buffer.contains("BUSY")) {
            result = ConnectBusy;
            return true;
        }
        if (buffer.contains(token)) {
            reply = buffer;
            return true;
        }
        return false;
    }
    return false;
}

// `outcome` is the time-out flag, or WaitForConnect's result code.
void InputWait(Context &ctx, SerialPort &port, WaitKind kind, const QByteArray &token, qint16 seconds,
               QByteArray &reply, qint16 &outcome)
{
    QByteArray buffer;
    if (TakeFromResidue(ctx, token, buffer, reply))
        return;

    const int savedInputLen = port.inputLen();
    if (!port.setInputLen(0))
        return;
    struct RestoreInputLen {
        SerialPort &port;
        int length;
        ~RestoreInputLen() { port.setInputLen(length); }
    } restore{port, savedInputLen};

    const MonoTime start = ctx.clock->monotonic();
    const MonoTime deadline = start + Seconds(seconds);
    for (;;) {
        if (ctx.sessionState == StateUserHangup)
            return;

        const std::optional<int> waiting = port.inBufferCount();
        if (!waiting)
            return;
        if (*waiting != 0) {
            const std::optional<QByteArray> data = port.input();
            if (!data)
                return;
            buffer += *data;
            if (TestBuffer(ctx, kind, token, buffer, reply, outcome))
                return;
            if (buffer.size() > kWaitBufferCap)
                buffer = buffer.right(token.size());
        }

        ctx.pump->waitForEvents(deadline);

        if (ctx.clock->monotonic() - start >= Seconds(seconds)) {
            outcome = kind == WaitKind::Connect ? qint16(ConnectTimeout) : qint16(True);
            return;
        }
    }
}

} // namespace

void Pause(Context &ctx, qint16 seconds)
{
    const MonoTime start = ctx.clock->monotonic();
    const MonoTime deadline = start + Seconds(seconds);
    do {
        ctx.pump->waitForEvents(deadline);
    } while (ctx.clock->monotonic() - start < Seconds(seconds));
}

void WaitForReply(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds,
                  QByteArray &reply, qint16 &timedOut)
{
    InputWait(ctx, port, WaitKind::Reply, token, seconds, reply, timedOut);
}

void WaitForMarker(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds,
                   QByteArray &reply, qint16 &timedOut)
{
    InputWait(ctx, port, WaitKind::Marker, token, seconds, reply, timedOut);
}

void WaitForConnect(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds,
                    QByteArray &reply, qint16 &result)
{
    InputWait(ctx, port, WaitKind::Connect, token, seconds, reply, result);
}

} // namespace tocksmith
