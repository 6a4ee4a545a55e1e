#include "capture.h"

#include "callevidence.h"
#include "errorbound.h"

#include "clock.h"
#include "decode.h"
#include "modemlink.h"
#include "portsettings.h"
#include "sessionstate.h"
#include "tf583timecode.h"
#include "timesample.h"
#include "waits.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace tocksmith {

// A call that feeds sinks stays longest; it must still end before the
// shortest call a TF.583 generator keeps.
static_assert(kFeedingSeconds < kShortestTf583CallSeconds);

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

// What the bound of a time taken from `filtered` seconds rests on. A call
// that fell back to uncalibrated may mix seconds the service calibrated
// (late by nearly nothing) with seconds late by the line's delay less the
// one the service assumed: the range of lines around that assumption holds
// both. One whose every second was calibrated, though too few for a
// calibrated call, is bound as the calibrated seconds are.
// The connection's speed as the bound sees it: the one CONNECT named (0
// when it named none), and what of the on-time character's time could not
// be taken off for want of it.
struct LineSpeed {
    qint32 reported = 0;
    double unplacedCharacterMs = 0;
};

LineSpeed SpeedOfLine(const TimeService &service, const Session &session, qint32 bitRate)
{
    LineSpeed speed;
    speed.reported = session.connectSpeed;
    if (speed.reported > 0)
        return speed;
    // CONNECT named no speed (a modem whose result codes leave it out): the
    // port's (300 bit/s after a bare CONNECT) stood for the line's, which
    // may be anything from the slowest a service answers on to as fast as
    // a character takes no time at all. The character's time taken off then
    // misses by as much as the further end of that range.
    constexpr qint32 kSlowestLine = 300;
    const auto characterMs = [&](qint32 rate) {
        return rate > 0
            ? duration<double, std::milli>(service.onTimeBefore(rate) - service.onTimeBefore(0)).count()
            : 0.0;
    };
    const double taken = characterMs(bitRate);
    speed.unplacedCharacterMs = std::max(taken, characterMs(kSlowestLine) - taken);
    return speed;
}

CallBoundFacts BoundFacts(const FilteredOffset &filtered, bool calibrated,
                          std::optional<double> assumedDelayMs, const LineSpeed &speed)
{
    CallBoundFacts facts;
    facts.filtered = filtered;
    facts.calibrated = calibrated;
    facts.assumedDelayMs = assumedDelayMs;
    facts.bitRate = speed.reported;
    facts.unplacedCharacterMs = speed.unplacedCharacterMs;
    return facts;
}

// Hands a sample on; false when a sink refused it (the call has failed).
bool PassOn(Context &ctx, const SampleSinks &sinks, const FramedLine &line, const LineSpeed &speed)
{
    TimeSample sample = line.sample();
    // One second alone: its scatter is the daemon's to measure from the
    // seconds it takes, and only what it cannot see goes with it.
    FilteredOffset alone;
    alone.samples = 1;
    const LineTime &time = line.time;
    sample.uncertaintyMs = CallUncertaintyMs(
        BoundFacts(alone, line.calibrated, time.advanceMs ? time.advanceMs : time.delayMs, speed));
    for (TimeSampleSink &sink : sinks) {
        if (const QString refused = sink.takeSample(sample); !refused.isEmpty())
            return Fail(ctx, FailedCall(kSinkRefusedMessage, refused));
    }
    return true;
}

// The received time, whole, from the call's time as the capture read it.
void Store(Session &session, const GatheredTime &gathered, bool clockStepped, const TimeSettings &settings,
           const LineSpeed &speed)
{
    const FramedLine &last = gathered.last;
    session.timeCode = last.timeCode;
    // The received time runs from the last line's second, placed where the
    // filtered time puts it rather than where that one marker arrived.
    ReceivedTime &received = session.received;
    const DecodedTime decoded = DecodeLineTime(last.time, settings);
    received.decodedDateTime = decoded.local;
    received.markerUtc = decoded.utc;
    received.markerArrival = last.arrival.elapsed - gathered.shift;
    received.systemAtMarker = last.arrival.system - gathered.shift;
    received.offsetSeconds = gathered.filtered.offset;
    received.samples = gathered.filtered.samples;
    received.spreadMs = gathered.filtered.spreadMs;
    received.calibrated = gathered.calibrated;
    received.uncertaintyMs = CallUncertaintyMs(
        BoundFacts(gathered.filtered, gathered.everySecondCalibrated, gathered.assumedDelayMs, speed));
    received.clockStepped = clockStepped;
    received.marker = last.marker;
    received.advanceMs = last.time.advanceMs;
    received.leap = last.time.leap;
    received.dut1 = last.time.dut1;
    received.delayMs = last.time.delayMs;
    received.pendingLeap.reset();
    if (last.time.leap == LeapInsertSecond && !last.time.leapSecond)
        received.pendingLeap = ReceivedTime::PendingLeap{StartOfNextMonth(last.time.utc), true};
    else if (last.time.leap == LeapDeleteSecond)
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

std::atomic<bool> g_characterTimeCounted{true};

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

qint32 LineBitRate(const Session &session, const SerialPort &port)
{
    if (session.connectSpeed > 0)
        return session.connectSpeed;
    const std::optional<PortSettings> settings = ParsePortSettings(port.settings());
    return settings ? settings->speed : 0;
}

Stamp SecondStart(const TimeService &service, const Stamp &arrival, qint32 bitRate)
{
    if (!g_characterTimeCounted.load(std::memory_order_relaxed))
        return arrival;
    const nanoseconds before = service.onTimeBefore(bitRate);
    return Stamp{arrival.elapsed - before, arrival.system - before};
}

void SetCharacterTimeCountedForBench(bool counted)
{
    g_characterTimeCounted.store(counted, std::memory_order_relaxed);
}

TimeSample FramedLine::sample() const
{
    TimeSample sample;
    sample.systemAtMarker = arrival.system;
    sample.serviceUtc = time.utc;
    sample.leap = time.leap.value_or(LeapNone);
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

std::optional<CountedSecond> LineConfirmation::take(const OnTimeText &text)
{
    const MonoTime arrival = text.arrival.elapsed;
    const std::optional<MonoTime> lastOnTime = std::exchange(m_lastOnTime, arrival);
    const std::optional<FramedLine> anchor = std::exchange(m_anchor, std::nullopt);
    const MonoTime sinceLast = lastOnTime ? arrival - *lastOnTime : MonoTime(seconds(kCaptureSeconds));
    if (sinceLast < seconds(1) - kSecondTolerance)
        return std::nullopt; // no second: the chain breaks here
    std::optional<FramedLine> line = ReadOnTimeText(m_service, text);
    if (!line)
        return std::nullopt;
    const bool follows =
        anchor && sinceLast <= seconds(1) + kSecondTolerance && SecondsBetween(anchor->time, line->time) == 1;
    m_anchor = *line;
    if (!follows)
        return CountedSecond{std::move(*line), std::nullopt};

    const auto systemMinusElapsed = [](const Stamp &stamp) {
        return stamp.system.time_since_epoch() - stamp.elapsed;
    };
    const nanoseconds moved = systemMinusElapsed(line->arrival) - systemMinusElapsed(anchor->arrival);
    // At a leap second a kernel that inserts it sets the system clock back
    // by the second the POSIX scale repeats (on, for one deleted); one that
    // does not leaves it. Neither is a step.
    const seconds leap = floor<seconds>(line->time.utc - anchor->time.utc) - seconds(1);
    const nanoseconds slew = MaxSlew(sinceLast);
    const bool stepped = abs(moved) > slew && abs(moved - leap) > slew;
    return CountedSecond{std::move(*line), anchor, stepped};
}

namespace {

// Ends the call with what it gathered: its settled time, when there is one
// and the sinks had what they need of it.
bool EndWithWhatWasGathered(Context &ctx, const TimeService &service, const CallEvidence &evidence,
                            bool feedsSinks, int samplesNeeded, bool clockStepped, const LineSpeed &speed)
{
    const std::optional<GatheredTime> gathered = evidence.result(feedsSinks);
    if (!gathered || evidence.sentSeconds() < samplesNeeded)
        return Fail(ctx, service);
    Store(ctx.session, *gathered, clockStepped, ctx.timeSettings, speed);
    return true;
}

} // namespace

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

    const MonoTime captureStart = ctx.devices.clock.monotonic();
    const qint32 bitRate = LineBitRate(ctx.session, port);
    const LineSpeed speed = SpeedOfLine(service, ctx.session, bitRate);
    int wanted = 0;
    int needed = 0;
    for (const TimeSampleSink &sink : sinks) {
        wanted = std::max(wanted, sink.samplesWanted());
        needed = std::max(needed, sink.samplesNeeded());
    }
    const bool feedsSinks = wanted > 0;
    std::optional<MonoTime> calibrationEnd; // from the first confirmed line
    LineConfirmation lines(service);
    CallEvidence evidence;
    bool clockStepped = false;
    for (;;) {
        const MonoTime markerWait = evidence.settled() ? kQuietTime : MonoTime(seconds(kMarkerSeconds));
        // A call whose time is settled may stay longer for the sinks' samples.
        const seconds capture(evidence.settled() && feedsSinks ? kFeedingSeconds : kCaptureSeconds);
        const MonoTime deadline =
            std::min(captureStart + capture, ctx.devices.clock.monotonic() + markerWait);
        const OnTimeWait wait = WaitForOnTimeText(ctx, port, deadline);
        if (ctx.session.state == StateUserHangup)
            return false;
        if (wait.outcome == WaitOutcome::PortFailed)
            return Fail(ctx, service);
        if (!wait.matched())
            return EndWithWhatWasGathered(ctx, service, evidence, feedsSinks, needed, clockStepped, speed);

        // The stamp is the on-time byte's end; its second began earlier.
        OnTimeText text = std::move(*wait.text);
        text.arrival = SecondStart(service, text.arrival, bitRate);
        std::optional<CountedSecond> second = lines.take(text);
        if (!second)
            continue;
        clockStepped = clockStepped || second->clockStepped;
        // The service's word for a calibrated line counts only when the
        // markers went back.
        second->line.calibrated = calibrating && second->line.calibrated;
        const FramedLine &line = second->line;
        // A calibrated line carries half the round trip the service measured.
        if (const std::optional<double> oneWay =
                line.time.advanceMs ? line.time.advanceMs : line.time.delayMs;
            line.calibrated && oneWay)
            ctx.session.echoRoundTrips << std::chrono::microseconds(std::llround(*oneWay * 2000));
        if (!calibrationEnd && second->confirmed())
            calibrationEnd = line.arrival.elapsed + seconds(kCalibrationSeconds);
        // While the service may still calibrate, its uncalibrated seconds
        // count towards the call's time but go to no sink.
        const auto mayStillCalibrate = [&](const FramedLine &used) {
            return calibrating && !used.calibrated && used.arrival.elapsed < *calibrationEnd;
        };
        if (const std::optional<FramedLine> release = evidence.add(*second);
            release && !mayStillCalibrate(*release)) {
            if (!PassOn(ctx, sinks, *release, speed))
                return false;
            evidence.markSent();
        }

        ctx.session.secondsTaken = evidence.gatheredSeconds();
        if (!calibrationEnd || !evidence.settled() || evidence.sentSeconds() < wanted)
            continue;
        const bool calibrationDone = evidence.calibratedSeconds() >= kCalibratedSeconds;
        // Past its time, a calibration still under way (the newest second
        // calibrated) may finish; one that never came or was lost is over.
        if (calibrating && !calibrationDone && (mayStillCalibrate(line) || line.calibrated))
            continue;
        Store(ctx.session, *evidence.result(feedsSinks), clockStepped, ctx.timeSettings, speed);
        return true;
    }
}

} // namespace tocksmith
