// The timed waits fed arbitrary modem input in arbitrary chunks, with the
// device vanishing or the user hanging up at arbitrary moments. Each run is
// checked against the waits' rules applied, step by step, to the very reads
// the wait made: the same outcome, reply, connect code and inputResidue, the
// working buffer cut to the token's length past 4000 characters, no read after
// a match, and a time-out only once its seconds have passed.
#include "fuzzentry.h"
#include "fuzzinput.h"

#include "clocksetter.h"
#include "context.h"
#include "fakeserialport.h"
#include "scriptedtime.h"
#include "waits.h"

#include <cstdio>
#include <cstdlib>

using namespace tocksmith;
using namespace tocksmith::fuzz;
using namespace tocksmith::test;

namespace {

enum class Kind { Reply, Marker, Connect };

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "wait rule broken: %s\n", what);
    std::abort();
}

void Check(bool ok, const char *what)
{
    if (!ok)
        Fail(what);
}

// What the rules say a wait ends with, or nothing while no test has matched.
struct Match {
    ConnectResult connect;
    QByteArray reply;
    QByteArray residue;
};

std::optional<Match> TestAfterRead(Kind kind, const QByteArray &token, const QByteArray &buffer,
                                   const QByteArray &residue)
{
    switch (kind) {
    case Kind::Reply:
        if (buffer.contains(token))
            return Match{ConnectOk, buffer, residue};
        return std::nullopt;
    case Kind::Marker: {
        const qsizetype p = buffer.indexOf(token);
        if (p < 0)
            return std::nullopt;
        return Match{ConnectOk, buffer.left(p), buffer.mid(p + token.size())};
    }
    case Kind::Connect:
        if (buffer.contains("NO CARRIER"))
            return Match{ConnectNoCarrier, {}, residue};
        if (buffer.contains("NO DIALTONE") || buffer.contains("NO DIAL TONE"))
            return Match{ConnectNoDialtone, {}, residue};
        if (buffer.contains("BUSY"))
            return Match{ConnectBusy, {}, residue};
        if (buffer.contains(token))
            return Match{ConnectOk, buffer, residue};
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace std::chrono_literals;
    FuzzInput in(data, size);

    const std::uint8_t head = in.byte();
    const Kind kind = Kind(head % 3);
    static const QByteArray tokens[] = {"OK", "*", "CONNECT"};
    QByteArray token = (head / 3) % 4 < 3 ? tokens[(head / 3) % 4] : in.bytes(1 + in.byte() % 8);
    if (token.isEmpty())
        token = "OK";
    const qint16 seconds = qint16(in.byte() % 21);
    const std::uint8_t flags = in.byte();
    QByteArray residue = in.bytes(in.byte());
    if (flags & 4)
        residue = residue.repeated(40);
    const std::vector<Chunk> chunks = ReadChunks(in, 100ms);

    ScriptedTime time;
    FakeSerialPort port(time);
    port.setPortOpen(true);
    port.failInput = flags & 2;
    NoClockSetter noClockSetter;
    NullSessionView noView;
    Context ctx(Devices{port, time, time, noClockSetter, noView});
    ctx.session.inputResidue = residue;
    ctx.session.state = flags & 1 ? StateUserHangup : StateRunning;

    MonoTime at{0};
    for (const Chunk &chunk : chunks) {
        at += chunk.delay;
        time.at(at, [&port, &ctx, chunk] {
            switch (chunk.action) {
            case Chunk::Action::Data: port.receive(chunk.data); break;
            case Chunk::Action::Vanish: port.vanish(); break;
            case Chunk::Action::Hangup:
                // What the user's hang-up leaves behind: state 30, port closed.
                ctx.session.state = StateUserHangup;
                port.setPortOpen(false);
                break;
            }
        });
    }

    WaitResult result;
    const MonoTime start = time.monotonic();
    switch (kind) {
    case Kind::Reply: result = WaitForReply(ctx, port, token, seconds); break;
    case Kind::Marker: result = WaitForMarker(ctx, port, token, seconds); break;
    case Kind::Connect: result = WaitForConnect(ctx, port, token, seconds); break;
    }
    const MonoTime elapsed = time.monotonic() - start;

    // Residue step.
    if (!residue.isEmpty() && residue.contains(token)) {
        const qsizetype p = residue.indexOf(token);
        Check(port.reads.isEmpty(), "the port was read although the residue held the token");
        Check(result.outcome == WaitOutcome::Matched, "the residue step did not match");
        Check(result.reply == residue.left(p), "reply from the residue");
        Check(result.connect == ConnectOk, "connect code of the residue step");
        Check(ctx.session.inputResidue == residue.mid(p + token.size()), "residue after the residue step");
        return 0;
    }
    if (flags & 1)
        Check(port.reads.isEmpty(), "the port was read after the user had hung up");

    QByteArray buffer = residue;
    for (qsizetype i = 0; i < port.reads.size(); ++i) {
        Check(!port.reads[i].isEmpty(), "an empty read");
        buffer += port.reads[i];
        if (const std::optional<Match> match = TestAfterRead(kind, token, buffer, residue)) {
            Check(i + 1 == port.reads.size(), "the port was read after a match");
            Check(result.outcome == WaitOutcome::Matched, "a match not reported as one");
            Check(result.connect == match->connect, "connect code of a match");
            Check(result.reply == match->reply, "reply of a match");
            Check(ctx.session.inputResidue == match->residue, "residue after a match");
            return 0;
        }
        if (buffer.size() > kWaitBufferCap)
            buffer = buffer.right(token.size());
    }

    Check(result.reply.isEmpty(), "text returned without a match");
    Check(ctx.session.inputResidue == residue, "residue changed without a match");
    switch (result.outcome) {
    case WaitOutcome::Matched: Fail("a match the rules do not make");
    case WaitOutcome::TimedOut:
        Check(elapsed >= std::chrono::seconds(seconds), "time-out before its seconds had passed");
        Check(result.connect == ConnectTimeout, "connect code of a time-out");
        break;
    case WaitOutcome::Interrupted:
        Check(ctx.session.state == StateUserHangup, "interrupted without a hang-up");
        break;
    case WaitOutcome::PortFailed:
        Check(!port.portOpen() || port.failInput, "a port failure with a working port");
        break;
    }
    return 0;
}
