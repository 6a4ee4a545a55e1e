#include "capture.h"

#include "clock.h"
#include "decode.h"
#include "modemlink.h"
#include "sessionstate.h"
#include "timesample.h"
#include "waits.h"

namespace tocksmith {

namespace {

struct Service {
    int shortestText;                          // the length test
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

bool FailWith(Context &ctx, const QString &message)
{
    ctx.sessionFailed = true;
    HangUpAfterSession(ctx);
    ctx.view->showMessage(message);
    return false;
}

bool Fail(Context &ctx, const Service &service)
{
    return FailWith(ctx, QString::fromLatin1(service.failureMessage));
}

// The leap flag of a NIST line (the digit after the daylight-saving code);
// a USNO line carries none.
int LeapFlag(const Service &service, const QString &timeCode)
{
    constexpr int kNistLeapColumn = 27;
    if (&service != &kNist || timeCode.size() <= kNistLeapColumn)
        return 0;
    const QChar flag = timeCode[kNistLeapColumn];
    return flag == u'1' ? 1 : flag == u'2' ? 2 : 0;
}

// Hands one sample to the session's sink, if it has one, the moment the
// capture has it: a sink that cannot take it fails the call with its reason.
bool PassSample(Context &ctx, const TimeSample &sample)
{
    if (!ctx.sampleSink)
        return true;
    const QString refusal = ctx.sampleSink->takeSample(sample);
    return refusal.isEmpty() || FailWith(ctx, refusal);
}

bool Capture(Context &ctx, const Service &service)
{
    ShowStatus(ctx, StatusSynchronizing);
    SerialPort &port = *ctx.port;
    port.clearInBuffer();

    if (ctx.sessionState == StateUserHangup)
        return false;
    // Only skips to the end of whatever line is under way; its text is not
    // wanted. A port that failed here gets to fail again on the line itself.
    const WaitOutcome skipped = WaitForMarker(ctx, port, QByteArrayLiteral("*"), kMarkerSeconds).outcome;
    if (ctx.sessionState == StateUserHangup)
        return false;
    if (skipped == WaitOutcome::TimedOut)
        return Fail(ctx, service);

    // The line is only ever this wait's own text: a wait that did not match
    // carries none, so a device that vanished cannot pass off an older line
    // as this moment's.
    const WaitResult line = WaitForMarker(ctx, port, QByteArrayLiteral("*"), kMarkerSeconds);
    // Taken first: the line names this very moment.
    const MonoTime arrival = ctx.clock->monotonic();
    const QDateTime systemUtc = ctx.clock->systemUtc();
    if (ctx.sessionState == StateUserHangup)
        return false;
    if (!line.matched())
        return Fail(ctx, service);

    const TimeCodeCheck check = Check(service, QString::fromLatin1(line.reply));
    if (check.tooShort)
        return Fail(ctx, service);
    if (!check.accepted) {
        ctx.timeSettings.timeCode.clear();
        return Fail(ctx, service);
    }
    ctx.timeSettings.timeCode = check.timeCode;
    ctx.receivedTime.markerArrival = arrival;
    ctx.receivedTime.systemUtcAtMarker = systemUtc;
    TimeSample sample;
    sample.systemUtcAtMarker = systemUtc;
    sample.offsetSeconds = double(systemUtc.msecsTo(*service.lineUtc(check.timeCode))) / 1000.0;
    sample.leap = LeapFlag(service, check.timeCode);
    return PassSample(ctx, sample);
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
