#include "capture.h"

#include "clock.h"
#include "decode.h"
#include "modemlink.h"
#include "samplefilter.h"
#include "sessionstate.h"
#include "timesample.h"
#include "waits.h"

#include <span>

namespace tocksmith {

namespace {

struct Service {
    int shortestText; // the length test
    bool (*shapeOk)(const QString &timeCode);
    std::optional<QDateTime> (*lineUtc)(const QString &timeCode);
    const char *failureMessage;
};

bool NistShapeOk(const QString &code)
{
    return code.mid(8, 1) == QStringLiteral("-") && code.mid(11, 1) == QStringLiteral("-");
}

bool UsnoShapeOk(const QString &code)
{
    return code.mid(17, 3) == QStringLiteral("UTC");
}

const Service kNist{21, NistShapeOk, NistLineUtc, "Unable To Synchronize Data With NIST"};
const Service kUsno{19, UsnoShapeOk, UsnoLineUtc, "Unable To Synchronize Data With USNO"};

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

TimeCodeCheck Check(const Service &service, const QString &received)
{
    TimeCodeCheck check;
    if (received.size() < service.shortestText) {
        check.tooShort = true;
        return check;
    }
    check.timeCode = received.mid(TimeCodeStart(received));
    check.accepted = service.shapeOk(check.timeCode) && service.lineUtc(check.timeCode).has_value();
    return check;
}

bool Fail(Context &ctx, const QString &message)
{
    ctx.sessionFailed = true;
    HangUpAfterSession(ctx);
    ctx.view->showMessage(message);
    return false;
}

bool Fail(Context &ctx, const Service &service)
{
    return Fail(ctx, QString::fromLatin1(service.failureMessage));
}

// One accepted line and when its closing marker arrived.
struct Line {
    QString timeCode;
    QDateTime utc;
    char marker = '*';
    MonoTime arrival{0};
    QDateTime systemUtc;

    double offsetSeconds() const { return systemUtc.msecsTo(utc) / 1000.0; }
};

// The arrival of the marker a wait just matched: the port's stamp, taken in
// its read path, when it echoes; otherwise now.
void StampArrival(Context &ctx, SerialPort &port, MonoTime &arrival, QDateTime &systemUtc)
{
    arrival = ctx.clock->monotonic();
    systemUtc = ctx.clock->systemUtc();
    if (const std::optional<MonoTime> stamp = port.takeMarkerArrival(); stamp && *stamp <= arrival) {
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(arrival - *stamp);
        arrival = *stamp;
        systemUtc = systemUtc.addMSecs(-late.count());
    }
}

// Reads the next line. Nothing when the capture is over: the user hung up,
// or it failed (message shown).
std::optional<Line> NextLine(Context &ctx, const Service &service, bool bothMarkers)
{
    SerialPort &port = *ctx.port;
    // The line is only ever this wait's own text: a wait that did not match
    // carries none, so a device that vanished cannot pass off an older line
    // as this moment's.
    const WaitResult wait = bothMarkers ? WaitForOnTimeMarker(ctx, port, kMarkerSeconds)
                                        : WaitForMarker(ctx, port, QByteArrayLiteral("*"), kMarkerSeconds);
    // Taken first: the line names this very moment.
    Line line;
    StampArrival(ctx, port, line.arrival, line.systemUtc);
    if (ctx.sessionState == StateUserHangup)
        return std::nullopt;
    if (!wait.matched()) {
        Fail(ctx, service);
        return std::nullopt;
    }

    const TimeCodeCheck check = Check(service, QString::fromLatin1(wait.reply));
    if (check.tooShort) {
        Fail(ctx, service);
        return std::nullopt;
    }
    if (!check.accepted) {
        ctx.timeSettings.timeCode.clear();
        Fail(ctx, service);
        return std::nullopt;
    }
    line.timeCode = check.timeCode;
    line.utc = *service.lineUtc(check.timeCode);
    line.marker = bothMarkers ? wait.marker : '*';
    return line;
}

// Hands a sample on; false when a sink refused it (the call has failed).
bool PassOn(Context &ctx, const Line &line)
{
    if (!ctx.sampleSink)
        return true;
    TimeSample sample;
    sample.systemUtcAtMarker = line.systemUtc;
    sample.offsetSeconds = line.offsetSeconds();
    sample.leap = NistLeap(line.timeCode).value_or(0);
    sample.calibrated = line.marker == '#';
    const QString refused = ctx.sampleSink->takeSample(sample);
    if (refused.isEmpty())
        return true;
    Fail(ctx, refused);
    return false;
}

void Store(Context &ctx, const Service &service, const Line &last, const FilteredOffset &filtered,
           bool calibrated)
{
    ctx.timeSettings.timeCode = last.timeCode;
    // The received time runs from the last line's second, placed where the
    // filtered offset puts it rather than where that one marker arrived.
    const auto shift = std::chrono::duration_cast<MonoTime>(
        std::chrono::duration<double>(filtered.offset - last.offsetSeconds()));
    ReceivedTime &received = ctx.receivedTime;
    received.markerArrival = last.arrival - shift;
    received.systemUtcAtMarker =
        last.systemUtc.addMSecs(-std::chrono::duration_cast<std::chrono::milliseconds>(shift).count());
    received.offsetSeconds = filtered.offset;
    received.samples = filtered.samples;
    received.spreadMs = filtered.spreadMs;
    received.calibrated = calibrated;
    received.marker = last.marker;
    const bool nist = service.lineUtc == NistLineUtc;
    received.advanceMs = nist ? NistAdvanceMs(last.timeCode) : std::nullopt;
    received.leap = nist ? NistLeap(last.timeCode) : std::nullopt;
    received.dut1 = nist ? NistDut1(last.timeCode) : std::nullopt;
}

bool StoreOne(Context &ctx, const Service &service, const Line &line)
{
    if (!PassOn(ctx, line))
        return false;
    const double offset = line.offsetSeconds();
    Store(ctx, service, line, FilterOffsets(std::span<const double>(&offset, 1)), false);
    return true;
}

// Stops the echo however the capture ends.
struct EchoGuard {
    SerialPort &port;
    bool on;
    ~EchoGuard()
    {
        if (on)
            port.setMarkerEcho(nullptr);
    }
};

bool Capture(Context &ctx, const Service &service)
{
    ShowStatus(ctx, StatusSynchronizing);
    SerialPort &port = *ctx.port;
    port.clearInBuffer();

    // NIST calibrates the line delay for a caller that echoes its markers;
    // USNO has no such scheme.
    const bool calibrate =
        service.lineUtc == NistLineUtc && ctx.calibrateLineDelay && port.setMarkerEcho(ctx.clock);
    const EchoGuard echo{port, calibrate};

    if (ctx.sessionState == StateUserHangup)
        return false;
    // Only skips to the end of whatever line is under way; its text is not
    // wanted. A port that failed here gets to fail again on the line itself.
    const WaitOutcome skipped = (calibrate ? WaitForOnTimeMarker(ctx, port, kMarkerSeconds)
                                           : WaitForMarker(ctx, port, QByteArrayLiteral("*"), kMarkerSeconds))
                                    .outcome;
    port.takeMarkerArrival();
    if (ctx.sessionState == StateUserHangup)
        return false;
    if (skipped == WaitOutcome::TimedOut)
        return Fail(ctx, service);

    std::optional<Line> line = NextLine(ctx, service, calibrate);
    if (!line)
        return false;
    if (!calibrate)
        return StoreOne(ctx, service, *line);

    // Stay on the line while the service calibrates (three echoed seconds
    // and its '#'), then take consecutive calibrated seconds. Every line
    // read must pass the tests of the single line: a line that does not is
    // not a sample to drop but a sign that the text is not the service's.
    const MonoTime deadline = line->arrival + std::chrono::seconds(kCalibrationSeconds);
    SampleFilter filter;
    for (;;) {
        if (line->marker == '#') {
            if (!PassOn(ctx, *line))
                return false;
            filter.add(line->offsetSeconds());
            if (filter.added() >= kCalibratedSeconds)
                break;
        } else {
            // Not (or no longer) calibrated: the seconds must run unbroken.
            filter.clear();
            if (line->arrival >= deadline)
                return StoreOne(ctx, service, *line);
        }
        line = NextLine(ctx, service, true);
        if (!line)
            return false;
    }
    Store(ctx, service, *line, filter.result(), true);
    return true;
}

} // namespace

int TimeCodeStart(const QString &received)
{
    const int n = received.size();
    for (int i = 0; i + 5 <= n; ++i) {
        if (i > 0 && IsDigit(received[i - 1]))
            continue;
        int run = 0;
        while (i + run < n && IsDigit(received[i + run]))
            ++run;
        if (run == 5)
            return i;
        i += run;
    }
    return 0;
}

TimeCodeCheck CheckNistText(const QString &received)
{
    return Check(kNist, received);
}

TimeCodeCheck CheckUsnoText(const QString &received)
{
    return Check(kUsno, received);
}

bool CaptureNistLine(Context &ctx)
{
    return Capture(ctx, kNist);
}

bool CaptureUsnoLine(Context &ctx)
{
    return Capture(ctx, kUsno);
}

} // namespace tocksmith
