#include "capture.h"

#include "clock.h"
#include "modemlink.h"
#include "portsettings.h"
#include "samplefilter.h"
#include "sessionstate.h"
#include "timesample.h"
#include "waits.h"

#include <cstring>
#include <vector>

namespace tocksmith {

namespace {

using namespace std::chrono;

// A line of the service follows a line break and at most a little noise: a
// second line break (with text between them) or as much text as a line
// means the framed second holds another line, whose marker was lost. A
// marker byte there is a marker that did not count.
bool HoldsMoreThanTheLine(const TimeService &service, QByteArrayView before)
{
    int breaks = 0;
    int others = 0;
    bool inBreak = false;
    for (const char c : before) {
        if (c != 0 && std::strchr(service.markerBytes, c))
            return true;
        const bool lineBreak = c == '\r' || c == '\n';
        if (lineBreak && !inBreak)
            ++breaks;
        if (!lineBreak)
            ++others;
        inBreak = lineBreak;
    }
    return breaks > 1 || others >= service.timeCodeLength;
}

bool Fail(Context &ctx, const CallOutcome &failure)
{
    ctx.session.failed = true;
    ctx.session.timeCode.clear();
    HangUpAfterSession(ctx);
    ShowCallFailure(ctx.devices.view, ctx.session, failure);
    return false;
}

bool Fail(Context &ctx, const TimeService &service)
{
    return FailGarbledCall(ctx, service);
}

// Hands a sample on; false when a sink refused it (the call has failed).
bool PassOn(Context &ctx, const SampleSinks &sinks, const FramedLine &line)
{
    const TimeSample sample = line.sample();
    for (TimeSampleSink &sink : sinks) {
        if (const QString refused = sink.takeSample(sample); !refused.isEmpty())
            return Fail(ctx, FailedCall(kSinkRefusedMessage, refused));
    }
    return true;
}

void Store(Session &session, const std::vector<FramedLine> &run)
{
    std::vector<double> offsets;
    for (const FramedLine &line : run)
        offsets.push_back(line.sample().offsetSeconds());
    const FilteredOffset filtered = FilterOffsets(offsets);
    const FramedLine &last = run.back();
    session.timeCode = last.timeCode;
    // The received time runs from the last line's second, placed where the
    // filtered offset puts it rather than where that one marker arrived.
    const auto shift =
        duration_cast<nanoseconds>(duration<double>(filtered.offset - last.sample().offsetSeconds()));
    ReceivedTime &received = session.received;
    received.markerArrival = last.arrival.elapsed - shift;
    received.systemAtMarker = last.arrival.system - shift;
    received.offsetSeconds = filtered.offset;
    received.samples = filtered.samples;
    received.spreadMs = filtered.spreadMs;
    received.calibrated = last.calibrated;
    received.marker = last.marker;
    received.advanceMs = last.time.advanceMs;
    received.leap = last.time.leap;
    received.dut1 = last.time.dut1;
    received.delayMs = last.time.delayMs;
    received.pendingLeap.reset();
    if (last.time.leap == 1 && !last.time.leapSecond)
        received.pendingLeap = ReceivedTime::PendingLeap{StartOfNextMonth(last.time.utc), true};
    else if (last.time.leap == 2)
        received.pendingLeap = ReceivedTime::PendingLeap{StartOfNextMonth(last.time.utc), false};
}

// The line speaks the service's framing (data bits, parity, stop bits) at
// whatever speed the connection left the port: a speed the modem named that
// the port refused keeps the framing of the settings, which need not be the
// service's.
void FrameAsTheServiceSends(SerialPort &port, const TimeService &service)
{
    const std::optional<PortSettings> current = ParsePortSettings(port.settings());
    const std::optional<PortSettings> sent = ParsePortSettings(QString::fromLatin1(service.portSettings));
    if (!current || !sent)
        return;
    PortSettings framed = *sent;
    framed.speed = current->speed;
    if (framed == *current)
        return;
    const QString framing = QString::fromLatin1(service.portSettings).section(u',', 1);
    port.setSettings(QString::number(current->speed) + u',' + framing);
}

// Stops the framing, and the echo with it, however the capture ends.
struct RuleGuard {
    SerialPort &port;
    ~RuleGuard() { port.setOnTimeRule(nullptr, false); }
};

} // namespace

bool FailGarbledCall(Context &ctx, const TimeService &service)
{
    return Fail(ctx, FailedCall(kGarbledLineMessage, QString::fromLatin1(service.failureMessage)));
}

TimeSample FramedLine::sample() const
{
    TimeSample sample;
    sample.systemAtMarker = arrival.system;
    sample.serviceUtc = time.utc;
    sample.leap = time.leap.value_or(0);
    sample.calibrated = calibrated;
    return sample;
}

std::optional<FramedLine> ReadOnTimeText(const TimeService &service, const OnTimeText &text)
{
    const qsizetype length = service.lineLength();
    const QByteArrayView all(text.text);
    if (all.size() < length)
        return std::nullopt;
    const QByteArrayView line = all.last(length);
    if (!service.rule.matches(line) || HoldsMoreThanTheLine(service, all.first(all.size() - length)))
        return std::nullopt;
    const QByteArrayView timeCode = line.first(service.timeCodeLength);
    const std::optional<LineTime> time = service.readTimeCode(timeCode);
    if (!time)
        return std::nullopt;
    FramedLine framed;
    framed.timeCode = QString::fromLatin1(timeCode);
    framed.time = *time;
    framed.marker = line[service.markerIndex];
    framed.calibrated = service.calibratedMarker != 0 && framed.marker == service.calibratedMarker;
    framed.arrival = text.arrival;
    return framed;
}

std::optional<LineConfirmation::Confirmed> LineConfirmation::take(const OnTimeText &text)
{
    std::optional<FramedLine> line = ReadOnTimeText(m_service, text);
    if (!line)
        return std::nullopt;
    const std::optional<FramedLine> previous = std::exchange(m_previous, line);
    if (!previous)
        return std::nullopt;
    const qint64 elapsed = round<seconds>(line->arrival.elapsed - previous->arrival.elapsed).count();
    if (elapsed < 1 || SecondsBetween(previous->time, line->time) != elapsed)
        return std::nullopt;
    const auto systemMinusElapsed = [](const Stamp &stamp) {
        return stamp.system.time_since_epoch() - stamp.elapsed;
    };
    // At a leap second the kernel sets the system clock back (or on) by the
    // second the POSIX scale repeats (or skips): that is no step.
    const seconds leap = floor<seconds>(line->time.utc - previous->time.utc) - seconds(elapsed);
    const nanoseconds moved =
        systemMinusElapsed(line->arrival) - systemMinusElapsed(previous->arrival) - leap;
    return Confirmed{std::move(*line), abs(moved) > kClockStepLimit};
}

bool CaptureTimeCode(Context &ctx, const TimeService &service, const SampleSinks &sinks)
{
    ShowStatus(ctx.devices.view, StatusSynchronizing);
    SerialPort &port = ctx.devices.port;
    FrameAsTheServiceSends(port, service);
    port.clearInBuffer();
    // Read before the rule was set, so never framed nor stamped.
    ctx.session.inputResidue.clear();
    const bool wantEcho = service.calibration == Calibration::EchoMarker && ctx.calibrateLineDelay;
    const bool calibrating = port.setOnTimeRule(&service.rule, wantEcho) && wantEcho;
    const RuleGuard guard{port};
    if (ctx.session.state == StateUserHangup)
        return false;

    const MonoTime captureEnd = ctx.devices.clock.monotonic() + seconds(kCaptureSeconds);
    int wanted = 0;
    for (const TimeSampleSink &sink : sinks)
        wanted = std::max(wanted, sink.samplesWanted());
    std::optional<MonoTime> calibrationEnd; // from the first confirmed line
    LineConfirmation lines(service);
    std::vector<FramedLine> run;
    for (;;) {
        const MonoTime deadline =
            std::min(captureEnd, ctx.devices.clock.monotonic() + seconds(kMarkerSeconds));
        const OnTimeWait wait = WaitForOnTimeText(ctx, port, deadline);
        if (ctx.session.state == StateUserHangup)
            return false;
        if (!wait.matched())
            return Fail(ctx, service);

        std::optional<LineConfirmation::Confirmed> confirmed = lines.take(*wait.text);
        if (!confirmed) {
            run.clear();
            ctx.session.secondsTaken = 0;
            continue;
        }
        FramedLine &line = confirmed->line;
        line.calibrated = calibrating && line.calibrated;
        if (!calibrationEnd)
            calibrationEnd = line.arrival.elapsed + seconds(kCalibrationSeconds);
        if (confirmed->clockStepped || (!run.empty() && run.back().calibrated != line.calibrated)
            || (!run.empty() && abs(line.offset() - run.front().offset()) > kRunScatterLimit))
            run.clear();
        ctx.session.secondsTaken = int(run.size());
        // Not (or no longer) calibrated while the service may still be.
        if (calibrating && !line.calibrated && line.arrival.elapsed < *calibrationEnd)
            continue;

        if (!PassOn(ctx, sinks, line))
            return false;
        run.push_back(std::move(line));
        ctx.session.secondsTaken = int(run.size());
        const int needed = std::max(run.back().calibrated ? kCalibratedSeconds : 1, wanted);
        if (int(run.size()) >= needed) {
            Store(ctx.session, run);
            return true;
        }
    }
}

} // namespace tocksmith
