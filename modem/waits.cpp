// Timed waits on modem input. Every exchange with the modem writes a command
// and then waits a bounded time for a word in the answer; these routines are
// that wait. They share one rule set so that discovery, dialling, the
// hang-up and the time-code capture all read modem input the same way:
//
// - inputResidue carries input past a token from one wait to the next (two
//   answers may arrive in one read);
// - while session.state is StateUserHangup an input wait returns Interrupted
//   at once, so the interrupted step can tell;
// - each pass reads the port at most once, then sleeps in the event pump until
//   input, a click or the deadline: a Hangup click runs nested inside a pass,
//   and an idle wait costs no processor time;
// - a failing port operation ends the wait as PortFailed.
//
// The result is built fresh by each wait and carries text only when it
// matched: a wait that ends any other way cannot hand on older text.
//
// The time code is not read through these: the port frames it by the
// service's on-time rule in its read path, and WaitForOnTimeText only takes
// what was framed, under the same rules for hang-up, failure and sleep.
#include "waits.h"

#include "clock.h"

namespace tocksmith {

namespace {

enum class WaitKind { Reply, Marker, Connect };

MonoTime Seconds(qint16 seconds)
{
    return std::chrono::seconds(seconds);
}

WaitResult Ended(WaitOutcome outcome)
{
    WaitResult result;
    result.outcome = outcome;
    return result;
}

WaitResult Matched(QByteArray reply, ConnectResult connect = ConnectOk)
{
    WaitResult result;
    result.outcome = WaitOutcome::Matched;
    result.reply = std::move(reply);
    result.connect = connect;
    return result;
}

// The first step of every input wait: the residue may already hold the token.
// Otherwise the residue begins the working buffer.
std::optional<WaitResult> TakeFromResidue(Context &ctx, const QByteArray &token, QByteArray &buffer)
{
    if (ctx.session.inputResidue.isEmpty()) {
        buffer.clear();
        return std::nullopt;
    }
    const qsizetype p = ctx.session.inputResidue.indexOf(token);
    if (p >= 0) {
        QByteArray reply = ctx.session.inputResidue.left(p);
        ctx.session.inputResidue = ctx.session.inputResidue.mid(p + token.size());
        return Matched(std::move(reply));
    }
    buffer = ctx.session.inputResidue;
    return std::nullopt;
}

// The tests applied after each read; a result when one matched and the wait
// ends.
std::optional<WaitResult> TestBuffer(Context &ctx, WaitKind kind, const QByteArray &token,
                                     const QByteArray &buffer)
{
    switch (kind) {
    case WaitKind::Reply:
        if (buffer.contains(token))
            return Matched(buffer);
        return std::nullopt;
    case WaitKind::Marker: {
        const qsizetype p = buffer.indexOf(token);
        if (p < 0)
            return std::nullopt;
        ctx.session.inputResidue = buffer.mid(p + token.size());
        return Matched(buffer.left(p));
    }
    case WaitKind::Connect:
        if (buffer.contains("NO CARRIER"))
            return Matched({}, ConnectNoCarrier);
        if (buffer.contains("NO DIALTONE") || buffer.contains("NO DIAL TONE"))
            return Matched({}, ConnectNoDialtone);
        if (buffer.contains("BUSY"))
            return Matched({}, ConnectBusy);
        if (buffer.contains(token))
            return Matched(buffer);
        return std::nullopt;
    }
    return std::nullopt;
}

WaitResult InputWait(Context &ctx, SerialPort &port, WaitKind kind, const QByteArray &token, qint16 seconds)
{
    QByteArray buffer;
    if (std::optional<WaitResult> done = TakeFromResidue(ctx, token, buffer))
        return *done;

    const int savedInputLen = port.inputLen();
    if (!port.setInputLen(0))
        return Ended(WaitOutcome::PortFailed);
    struct RestoreInputLen {
        SerialPort &port;
        int length;
        ~RestoreInputLen() { port.setInputLen(length); }
    } restore{port, savedInputLen};

    const MonoTime start = ctx.devices.clock.monotonic();
    const MonoTime deadline = start + Seconds(seconds);
    for (;;) {
        if (ctx.session.state == StateUserHangup)
            return Ended(WaitOutcome::Interrupted);

        const std::optional<int> waiting = port.inBufferCount();
        if (!waiting)
            return Ended(WaitOutcome::PortFailed);
        if (*waiting != 0) {
            const std::optional<QByteArray> data = port.input();
            if (!data)
                return Ended(WaitOutcome::PortFailed);
            buffer += *data;
            if (std::optional<WaitResult> done = TestBuffer(ctx, kind, token, buffer))
                return *done;
            if (buffer.size() > kWaitBufferCap)
                buffer = buffer.right(token.size());
        }

        ctx.devices.pump.waitForEvents(deadline);

        if (ctx.devices.clock.monotonic() - start >= Seconds(seconds))
            return Ended(WaitOutcome::TimedOut); // connect stays ConnectTimeout
    }
}

} // namespace

void Pause(EventPump &pump, Clock &clock, qint16 seconds)
{
    Pause(pump, clock, Seconds(seconds));
}

void Pause(EventPump &pump, Clock &clock, MonoTime span)
{
    const MonoTime start = clock.monotonic();
    const MonoTime deadline = start + span;
    do {
        pump.waitForEvents(deadline);
    } while (clock.monotonic() - start < span);
}

WaitResult WaitForReply(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds)
{
    return InputWait(ctx, port, WaitKind::Reply, token, seconds);
}

WaitResult WaitForMarker(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds)
{
    return InputWait(ctx, port, WaitKind::Marker, token, seconds);
}

OnTimeWait WaitForOnTimeText(Context &ctx, SerialPort &port, MonoTime deadline)
{
    OnTimeWait result;
    for (;;) {
        if (ctx.session.state == StateUserHangup) {
            result.outcome = WaitOutcome::Interrupted;
            return result;
        }
        // A second framed before the port failed still names its moment:
        // its stamp was taken as it arrived.
        if (std::optional<OnTimeText> text = port.takeOnTimeText()) {
            result.outcome = WaitOutcome::Matched;
            result.text = std::move(text);
            return result;
        }
        if (!port.inBufferCount()) {
            result.outcome = WaitOutcome::PortFailed;
            return result;
        }
        if (ctx.devices.clock.monotonic() >= deadline)
            return result; // TimedOut
        ctx.devices.pump.waitForEvents(deadline);
    }
}

WaitResult WaitForConnect(Context &ctx, SerialPort &port, const QByteArray &token, qint16 seconds)
{
    return InputWait(ctx, port, WaitKind::Connect, token, seconds);
}

} // namespace tocksmith
