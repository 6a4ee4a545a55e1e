// The modem side of a synchronisation session: find the modem by probing the
// serial ports with "AT", send the initialisation string, dial the time
// service and adopt the speed the modem reports after "CONNECT", and hang up
// with the user's hang-up string, whose "~" characters are pauses a little
// longer than the modem's escape guard time (the "+++" escape needs silence on
// both sides).
//
// Every step tolerates a failing port operation and goes on; a failure
// raises session.failed and is noted, with its message, in the call's outcome
// (calloutcome.h), and the status panel tells where the session stands. A Hangup click runs HangUpByUser
// nested inside one of the pauses or waits here: it sets session.state to
// StateUserHangup and closes the line, and each routine checks for it after
// its pauses and waits and returns without touching the port again. A device
// that went away (a USB modem pulled out) ends the call at the first check
// after it, with a failure of its own rather than the next step's: no later
// step could reach the modem, and another call cannot either.
#include "modemlink.h"

#include "clock.h"
#include "dialnumber.h"
#include "sessionstate.h"
#include "waits.h"

namespace tocksmith {

namespace {

using namespace std::chrono_literals;

constexpr char kCr = '\r';
// How long DialService waits for the line end after "CONNECT" before it takes
// the speed it has.
constexpr MonoTime kConnectLineBound = 5s;

bool Aborted(const Context &ctx)
{
    return ctx.session.state == StateUserHangup;
}

void Fail(Context &ctx)
{
    ctx.session.failed = true;
}

void ShowVanished(Context &ctx)
{
    ShowCallFailure(ctx.devices.view, ctx.session, FailedCall(kDeviceVanishedMessage));
    ShowStatus(ctx.devices.view, StatusOffline);
}

// True, the call failed, when the port's device has gone.
bool FailedAsVanished(Context &ctx)
{
    if (!ctx.devices.port.vanished())
        return false;
    ShowVanished(ctx);
    Fail(ctx);
    return true;
}

QByteArray Bytes(const QString &text)
{
    return text.toLatin1();
}

// Two waits a real modem needs in full, which the tests that run whole
// calls against the simulator may shorten (never lengthen) where their
// length is not what they test: how long a dial waits for its answer
// (TOCKSMITH_CONNECT_SECONDS, for a dial never answered), and the pause the
// modem is given to settle around a command (TOCKSMITH_SETTLE_MS, for the
// many calls of the record's and the daemons' tests).
qint16 ConnectSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TOCKSMITH_CONNECT_SECONDS", &ok);
    return ok && seconds > 0 && seconds < kConnectSeconds ? qint16(seconds) : kConnectSeconds;
}

MonoTime SettleTime()
{
    constexpr MonoTime kSettle = std::chrono::seconds(kSettleSeconds);
    bool ok = false;
    const MonoTime shorter =
        std::chrono::milliseconds(qEnvironmentVariableIntValue("TOCKSMITH_SETTLE_MS", &ok));
    return ok && shorter > MonoTime(0) && shorter < kSettle ? shorter : kSettle;
}

// The failure the modem's word after dialling tells.
const FailureMessage &DialFailure(ConnectResult result)
{
    switch (result) {
    case ConnectNoCarrier: return kNoCarrierMessage;
    case ConnectNoDialtone: return kNoDialtoneMessage;
    case ConnectBusy: return kBusyMessage;
    case ConnectOk:
    case ConnectTimeout: break;
    }
    return kNoConnectMessage;
}

// The number a CONNECT line starts with (" 14400/ARQ" is 14400); 0: none.
qint32 LeadingNumber(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    qsizetype digits = 0;
    while (digits < trimmed.size() && trimmed[digits] >= '0' && trimmed[digits] <= '9')
        ++digits;
    bool ok = false;
    const qint32 value = trimmed.left(digits).toInt(&ok);
    return ok ? value : 0;
}

// The modem's answer to AT#UD, up to the OK after its report, when it holds
// a report line; empty after ERROR, or when kLineReportBound passes without
// a report.
QByteArray ReadLineReport(Context &ctx)
{
    SerialPort &port = ctx.devices.port;
    ctx.session.inputResidue.clear();
    port.clearInBuffer();
    port.output(QByteArray("AT#UD") + kCr);
    const MonoTime deadline = ctx.devices.clock.monotonic() + kLineReportBound;
    QByteArray answer;
    while (ctx.devices.clock.monotonic() < deadline && port.portOpen() && !port.vanished()) {
        if (const std::optional<QByteArray> data = port.input())
            answer += *data;
        else
            break;
        if (answer.contains("ERROR"))
            return {};
        // The report ends with the OK after its DIAG lines. An OK before any
        // may be the late answer to the command before (a loaded modem or
        // line lags), or a modem with nothing to report: either way the
        // wait stays within its bound.
        const qsizetype diag = answer.lastIndexOf("DIAG");
        const QByteArrayView after = diag >= 0 ? QByteArrayView(answer).sliced(diag) : QByteArrayView();
        if (diag >= 0 && (after.contains("\nOK\r") || after.contains("\nOK\n") || after.endsWith("\nOK")))
            break;
        ctx.devices.pump.waitForEvents(deadline);
    }
    return answer.contains("DIAG") ? answer : QByteArray();
}

// Steps shared by both hang-ups: the hang-up string with its pauses, a CR, an
// "AT" to check the modem is back in command mode, and the close.
void HangUpLine(Context &ctx)
{
    SerialPort &port = ctx.devices.port;
    // The escape needs the guard time of silence before "+++": no marker
    // may be echoed during the pauses that give it, and the answers that
    // follow are read as plain input.
    port.setOnTimeRule(nullptr, false);
    ShowStatus(ctx.devices.view, StatusDisconnecting);
    for (const QChar c : ctx.modemSettings.hangupString) {
        // Nothing reaches a modem whose device has gone.
        if (port.vanished())
            return;
        if (c == QLatin1Char('~'))
            Pause(ctx.devices.pump, ctx.devices.clock, kHangupPause);
        else
            port.output(Bytes(QString(c)));
    }
    port.output(QByteArray(1, kCr));
    Pause(ctx.devices.pump, ctx.devices.clock, SettleTime());
    port.output(QByteArray("AT") + kCr);
    const WaitOutcome hungUp = WaitForReply(ctx, port, "OK", kHangupReplySeconds).outcome;
    if (hungUp == WaitOutcome::TimedOut)
        ShowCallFailure(ctx.devices.view, ctx.session, FailedCall(kNoHangupAnswerMessage));
    // A call that connected has a line to report on; the user who hung up
    // is not kept waiting for it.
    else if (hungUp == WaitOutcome::Matched && ctx.session.askLineReport && ctx.session.outcome.answered
             && ctx.session.state != StateUserHangup)
        ctx.session.lineReport = ReadLineReport(ctx);
    port.setPortOpen(false);
}

// Reads on after "CONNECT" until the line end is in, for at most
// kConnectLineBound; leaves early when the user hangs up or the port closes.
void ReadToLineEnd(Context &ctx, QByteArray &text)
{
    SerialPort &port = ctx.devices.port;
    const MonoTime deadline = ctx.devices.clock.monotonic() + kConnectLineBound;
    while (!text.contains(kCr)) {
        if (Aborted(ctx) || !port.portOpen())
            return;
        const std::optional<QByteArray> data = port.input();
        if (!data)
            return;
        text += *data;
        if (text.contains(kCr) || ctx.devices.clock.monotonic() >= deadline)
            return;
        ctx.devices.pump.waitForEvents(deadline);
    }
}

} // namespace

QList<PortProbe> FindModem(Context &ctx, SerialPort &port, const QString &settings, qint16 &portNumber)
{
    QList<PortProbe> probes;
    if (!port.setSettings(settings))
        return probes;
    const int savedInputLen = port.inputLen();
    if (savedInputLen != 0)
        port.setInputLen(0);

    // Numbers past the last port probe nothing and find nothing; below the
    // first they start at port 1.
    const int first = portNumber <= 0 ? 1 : portNumber;
    if (first > 9)
        portNumber = 0;

    for (int n = first; n <= 9; ++n) {
        const bool selected = port.setCommPort(n);
        const bool opened = port.setPortOpen(true);
        PortProbe probe{n, port.deviceName(), {}, false};
        if (!selected || !opened) {
            probe.failure = port.openFailure();
            if (probe.failure.cause == PortOpenFailure::Cause::None)
                probe.failure.cause = PortOpenFailure::Cause::Other;
            probes << probe;
            port.setPortOpen(false);
        } else {
            port.output(QByteArray("AT") + kCr);
            ctx.session.inputResidue.clear();
            const WaitOutcome answer = WaitForReply(ctx, port, "OK", kProbeReplySeconds).outcome;
            probe.answered = answer == WaitOutcome::Matched;
            probes << probe;
            if (answer == WaitOutcome::Matched) {
                portNumber = qint16(n);
                break;
            }
            if (answer == WaitOutcome::Interrupted) {
                // The user hung up: probe no further ports.
                portNumber = 0;
                break;
            }
            // No answer, or a port that failed: no modem here.
            port.setPortOpen(false);
        }
        portNumber = 0;
    }

    if (savedInputLen != 0)
        port.setInputLen(savedInputLen);
    return probes;
}

void InitialiseModem(Context &ctx)
{
    SerialPort &port = ctx.devices.port;
    const ModemSettings &modem = ctx.modemSettings;

    ShowStatus(ctx.devices.view, StatusInitialisingModem);
    qint16 portNumber = modem.comPort;
    const QList<PortProbe> probes = FindModem(ctx, port, modem.portSettings, portNumber);
    if (Aborted(ctx)) {
        // The user hung up while a port was being probed: the scan went on and
        // may have "found" the next port, which nobody will close after us.
        port.setPortOpen(false);
        return;
    }

    if (portNumber == 0) {
        ShowStatus(ctx.devices.view, StatusModemNotResponding);
        CallOutcome failure = FailedCall(kNoModemMessage, modem.portSettings);
        failure.reason = NoModemReason(probes, port.presentPorts());
        ShowCallFailure(ctx.devices.view, ctx.session, failure);
        HangUpAfterSession(ctx);
        Fail(ctx);
        return;
    }

    port.setInputLen(0);
    port.setHandshaking(HandshakeXonXoff);
    Pause(ctx.devices.pump, ctx.devices.clock, SettleTime());
    port.output(Bytes(modem.initString) + kCr);
    if (Aborted(ctx))
        return;
    const WaitOutcome answer = WaitForReply(ctx, port, "OK", kInitReplySeconds).outcome;
    if (Aborted(ctx) || FailedAsVanished(ctx))
        return;

    // A port that failed otherwise is left to the dialling that follows.
    if (answer == WaitOutcome::TimedOut) {
        HangUpAfterSession(ctx);
        ShowStatus(ctx.devices.view, StatusModemNotResponding);
        ShowCallFailure(ctx.devices.view, ctx.session, FailedCall(kInitRefusedMessage, modem.initString));
        Fail(ctx);
    } else {
        port.clearInBuffer();
    }
}

void DialService(Context &ctx)
{
    SerialPort &port = ctx.devices.port;

    // A number from a settings file written elsewhere may hold anything; the
    // modem would take the rest of such a number as commands.
    const QString &number = ctx.timeSettings.phoneNumber;
    const qsizetype bad = FirstNonDialCharacter(number);
    if (bad >= 0 || !HoldsADigit(number)) {
        port.setPortOpen(false);
        ShowStatus(ctx.devices.view, StatusOffline);
        const QChar arrow(0x2192);
        ShowCallFailure(ctx.devices.view, ctx.session,
                        bad >= 0 ? FailedCall(kUndialableNumberMessage, ShownCharacter(number.at(bad)),
                                              DialCharactersText(), arrow)
                                 : FailedCall(kNumberWithoutDigitMessage, arrow));
        Fail(ctx);
        return;
    }

    ShowDialing(ctx.devices.view, ctx.session.dialPosition, ctx.session.dialCount);
    const QByteArray command = QByteArray(ctx.modemSettings.toneDialling == True ? "ATDT" : "ATDP")
        + Bytes(ctx.timeSettings.phoneNumber) + kCr;
    Pause(ctx.devices.pump, ctx.devices.clock, SettleTime());
    if (Aborted(ctx) || FailedAsVanished(ctx))
        return;

    port.output(command);
    Pause(ctx.devices.pump, ctx.devices.clock, SettleTime());
    port.clearInBuffer(); // the modem's echo of the command
    if (Aborted(ctx))
        return;

    ShowStatus(ctx.devices.view, StatusConnecting);
    ctx.devices.pump.processEvents();
    if (Aborted(ctx))
        return;

    const WaitResult wait = WaitForConnect(ctx, port, "CONNECT", ConnectSeconds());
    if (Aborted(ctx) || wait.outcome == WaitOutcome::Interrupted || FailedAsVanished(ctx))
        return;

    // A port that failed otherwise in the wait is not taken for a failed
    // call: the session goes on and the capture finds the line gone.
    const ConnectResult result = wait.outcome == WaitOutcome::PortFailed ? ConnectOk : wait.connect;
    if (result != ConnectOk) {
        HangUpAfterSession(ctx);
        ShowCallFailure(ctx.devices.view, ctx.session, FailedCall(DialFailure(result)));
        Fail(ctx);
        return;
    }
    ctx.session.outcome.answered = true;
    const QByteArray &reply = wait.reply;

    // The connection stands. The speed is whatever the modem wrote between
    // "CONNECT" and the line end, usually with a blank in front.
    const qsizetype connectAt = reply.indexOf("CONNECT");
    QByteArray text = connectAt >= 0 ? reply.mid(connectAt) : QByteArray("CONNECT");
    ReadToLineEnd(ctx, text);
    if (Aborted(ctx) || FailedAsVanished(ctx))
        return;
    const qsizetype cr = text.indexOf(kCr);
    QByteArray speed = text.mid(7, cr >= 0 ? cr - 7 : -1);
    ctx.session.connectSpeed = LeadingNumber(speed);
    if (speed.isEmpty())
        speed = "300";
    port.setSettings(QString::fromLatin1(speed) + QStringLiteral(",N,8,1"));

    ctx.devices.view.beep();
    ctx.devices.pump.processEvents();
}

void HangUpAfterSession(Context &ctx)
{
    if (Aborted(ctx))
        return;
    if (ctx.devices.port.portOpen())
        HangUpLine(ctx);
    // The step that ends the call may not have looked at the port: the
    // capture's wait, say, ends as it does for a silent line. The device's
    // going is the call's failure, whatever that step names.
    if (ctx.devices.port.vanished())
        ShowVanished(ctx);
    ShowStatus(ctx.devices.view, StatusOffline);
}

void HangUpByUser(Context &ctx)
{
    ctx.devices.pump.processEvents();
    if (ctx.devices.port.portOpen()) {
        ctx.session.state = StateUserHangup;
        UpdateToolbar(ctx.devices.view, ctx.session);
        HangUpLine(ctx);
    } else if (ctx.session.state == StateRunning) {
        // The port went away under the running session (a USB modem pulled
        // out): nothing can reach the modem, which may still hold the call.
        // The session must stop all the same, so it gets the abort code its
        // waits and steps return on, and the user learns the line may be up.
        ctx.session.state = StateUserHangup;
        UpdateToolbar(ctx.devices.view, ctx.session);
        ShowCallFailure(ctx.devices.view, ctx.session, FailedCall(kNoHangupAnswerMessage));
    }
    ShowStatus(ctx.devices.view, StatusOffline);
    Fail(ctx);
}

} // namespace tocksmith
