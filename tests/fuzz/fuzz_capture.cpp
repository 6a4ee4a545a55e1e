// The time-code capture and its reading of the lines on arbitrary modem input: any
// bytes, in any chunks, at any pace, with the device vanishing or the user
// hanging up at any moment. Whatever arrives, a capture either fails the way
// a failed capture must (session.failed, the service's message, the line hung
// up) or takes a time that is never a second off: the time code it keeps is
// a whole line that the reference reader (timecodereference.h) reads as the
// very UTC the capture reports, and that line's on-time bytes arrived where
// the received time, aged to that moment, is within a second of the line's.
// Garbage must never become a received time.
//
// The same bytes, read as doubles, also feed the sample filter that turns a
// call's per-second offsets into one: whatever the numbers (not-a-number and
// infinities included), it keeps its share of the usable ones and averages
// within their range.
//
// With the first byte's second bit a capture of a service that calibrates
// (NIST, TF.583) does: it echoes every on-time byte's flag and reads '*' and
// '#' lines until enough '#' seconds came.
//
// Input: service and zone bytes, then chunks (fuzzinput.h) in quarter
// seconds. The first byte picks the row of the table of services (see
// ServiceOf), each row read against its own reference reader.
#include "fuzzentry.h"
#include "fuzzinput.h"
#include "timecodereference.h"

#include "capture.h"
#include "clocksetter.h"
#include "context.h"
#include "fakeserialport.h"
#include "modemlink.h"
#include "recordingview.h"
#include "records.h"
#include "samplefilter.h"
#include "scriptedtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tocksmith;
using namespace tocksmith::fuzz;
using namespace tocksmith::test;

namespace {

void Check(bool ok, const char *what, const QString &detail = {})
{
    if (ok)
        return;
    std::fprintf(stderr, "capture rule broken: %s %s\n", what, qPrintable(detail));
    std::abort();
}

QDateTime ToQt(const CivilTime &t)
{
    return QDateTime::fromSecsSinceEpoch(t.secondsSinceEpoch(), Qt::UTC);
}

// The service's reference reading (timecodereference.h); a service the
// reference does not know is a broken rule of its own, never read as another.
const ReferenceService &ReferenceOf(const TimeService &service)
{
    const ReferenceService *reference = ReferenceServiceFor(service.key);
    Check(reference != nullptr, "no reference reader for the service", QString::fromLatin1(service.key));
    return *reference;
}

std::optional<CivilTime> ReferenceLine(const TimeService &service, QByteArrayView timeCode)
{
    return ReferenceOf(service).line(timeCode.toByteArray().toStdString());
}

// The row of the table the first byte picks: its lowest bit the second row
// (USNO), else its highest the third (TF.583), else the first (NIST); bits
// 2-4 add rows beyond, counted round the table, so that the inputs kept for
// three services still pick theirs.
const TimeService &ServiceOf(std::uint8_t first)
{
    const std::size_t row = (first & 1) ? 1 : (first & 0x80) ? 2 : 0;
    const std::span<const TimeService> services = TimeServices();
    return services[(row + 3 * ((first >> 2) & 7)) % services.size()];
}

// The capture's reading of the lines against the reference, on any text at
// all taken as a time code (its head, at the length of each service's).
void CheckReaders(const QByteArray &bytes)
{
    const QString text = QString::fromLatin1(bytes);
    for (const TimeService &service : TimeServices()) {
        const QByteArrayView code =
            QByteArrayView(bytes).first(qMin(bytes.size(), qsizetype(service.timeCodeLength)));
        const std::optional<LineTime> read = service.readTimeCode(code);
        const std::optional<CivilTime> reference = ReferenceLine(service, code);
        Check(read.has_value() == reference.has_value(),
              "the capture's reading of a time code disagrees with the reference", text);
        if (read)
            Check(ToQDateTime(read->utc) == ToQt(*reference) && read->leapSecond == (reference->second == 60),
                  "the capture's time of a time code is not the reference's", text);
    }
}

// Every byte the capture read, with the moment it arrived.
struct Received {
    QByteArray bytes;
    std::vector<MonoTime> at;
};

// The arrivals of the last on-time byte of every place where the line
// (time code and on-time bytes) stands whole in what was received.
std::vector<MonoTime> ArrivalsOf(const Received &received, const QByteArray &timeCode,
                                 const TimeService &service)
{
    std::vector<MonoTime> arrivals;
    for (const std::string_view end : ReferenceOf(service).lineEnds) {
        const QByteArray line = timeCode + QByteArray(end.data(), qsizetype(end.size()));
        for (qsizetype from = received.bytes.indexOf(line); from >= 0;
             from = received.bytes.indexOf(line, from + 1))
            arrivals.push_back(received.at[std::size_t(from + line.size() - 1)]);
    }
    return arrivals;
}

void CheckSampleFilter(const std::uint8_t *data, std::size_t size)
{
    std::vector<double> offsets(size / sizeof(double));
    if (!offsets.empty()) // an empty vector's data() may be null, which memcpy must not get
        std::memcpy(offsets.data(), data, offsets.size() * sizeof(double));
    const FilteredOffset filtered = FilterOffsets(offsets);
    std::vector<double> usable;
    for (const double offset : offsets) {
        if (std::isfinite(offset) && std::abs(offset) <= kMaxSampleOffsetSeconds)
            usable.push_back(offset);
    }
    Check(filtered.samples == KeptSampleCount(int(usable.size())), "sample filter kept the wrong share");
    if (usable.empty()) {
        Check(filtered.offset == 0 && filtered.spreadMs == 0, "sample filter made an offset of nothing");
        return;
    }
    const auto [low, high] = std::minmax_element(usable.begin(), usable.end());
    Check(filtered.offset >= *low && filtered.offset <= *high, "filtered offset outside the samples");
    Check(filtered.spreadMs >= 0 && filtered.spreadMs <= (*high - *low) * 1000, "spread outside the samples");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace std::chrono_literals;
    CheckSampleFilter(data, size);
    FuzzInput in(data, size);
    const std::uint8_t first = in.byte();
    const bool calibrate = first & 2;
    const TimeService &service = ServiceOf(first);
    const qint16 zone = qint16(int(in.byte() % 27) - 13);
    const qint16 daylight = qint16(in.byte() % 3);
    const std::vector<Chunk> chunks = ReadChunks(in, 250ms);

    ScriptedTime time;
    FakeSerialPort port(time);
    RecordingView view;
    NoClockSetter noClockSetter;
    Context ctx(Devices{port, time, time, noClockSetter, view});
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    ctx.timeSettings.useUsno = service.sourceLine == SourceLine::Usno ? True : False;
    ctx.timeSettings.service = QString::fromLatin1(service.key);
    ctx.timeSettings.zoneOffset = zone;
    ctx.timeSettings.daylightSaving = daylight;
    ctx.session.timeCode = QStringLiteral("earlier");
    ctx.session.state = StateRunning;
    ctx.calibrateLineDelay = calibrate;
    port.setPortOpen(true);

    bool hungUpByUser = false;
    bool hungUpInFailurePath = false;
    Received received;
    MonoTime at{0};
    for (const Chunk &chunk : chunks) {
        at += chunk.delay;
        time.at(at, [&, chunk] {
            switch (chunk.action) {
            case Chunk::Action::Data:
                if (port.portOpen() && port.framing()) {
                    received.bytes += chunk.data;
                    received.at.insert(received.at.end(), std::size_t(chunk.data.size()), time.monotonic());
                }
                port.receive(chunk.data);
                break;
            case Chunk::Action::Vanish: port.vanish(); break;
            case Chunk::Action::Hangup:
                if (ctx.session.state == StateRunning) {
                    // The capture's own hang-up after a failure is under way.
                    hungUpInFailurePath = view.statuses.contains(QStringLiteral("Disconnecting"));
                    // Whether the click found the line open shows in what it
                    // did: the port's state just before says nothing, because
                    // the click lets pending input run first, and the device
                    // may vanish in that very turn.
                    const qsizetype disconnectingBefore =
                        view.statuses.count(QStringLiteral("Disconnecting"));
                    HangUpByUser(ctx);
                    hungUpByUser = view.statuses.count(QStringLiteral("Disconnecting")) > disconnectingBefore;
                }
                break;
            }
        });
    }

    const bool captured = CaptureTimeCode(ctx, service, {});
    const QString &timeCode = ctx.session.timeCode;

    if (captured) {
        Check(!ctx.session.failed && view.messages.isEmpty(), "a capture that failed returned true");
        Check(!hungUpByUser, "a capture went on after the user hung up");
        const ReceivedTime &got = ctx.session.received;
        const QByteArray code = timeCode.toLatin1();
        const std::optional<CivilTime> line = ReferenceLine(service, code);
        Check(line.has_value(), "took a time code the reference rejects", timeCode);
        Check(got.samples >= 1 && got.markerArrival.has_value(), "a received time without samples");
        // Calibrated only with the echo and the service's '#' ('#' lines
        // without the echo are no more than lines). A call that got too few
        // calibrated seconds reports its confirmed seconds uncalibrated,
        // whatever the marker of its newest line.
        const bool echoed = calibrate && service.calibration == Calibration::EchoMarker;
        Check(!got.calibrated || (echoed && got.marker == '#'), "calibrated without the '#' or the echo");

        const QDateTime utc = ToQt(*line);
        Check(got.markerUtc == utc, "the reported UTC is not the line's", timeCode);
        const QDateTime local = utc.addSecs(3600 * (zone + (daylight == 1 ? 1 : 0)));
        Check(got.decodedDateTime.date() == local.date() && got.decodedDateTime.time() == local.time(),
              "decoded local time is not the line's",
              timeCode + u' ' + got.decodedDateTime.toString(Qt::ISODate));

        // Somewhere that whole line came, closed by its on-time bytes, and
        // the received time at that moment is the line's within a second;
        // a time taken from one second alone names its very arrival, less
        // the on-time character's own time on the line.
        const MonoTime character = service.onTimeBefore(LineBitRate(ctx.session, port));
        bool placed = false;
        for (const MonoTime arrival : ArrivalsOf(received, code, service)) {
            const auto off = *got.utcAt(arrival) - ToUtcTime(utc);
            if (got.samples == 1 ? arrival - character == *got.markerArrival
                                 : std::chrono::abs(off) < std::chrono::seconds(1))
                placed = true;
        }
        Check(placed, "the reported time is a second or more off the line whose marker it is", timeCode);
    } else if (ctx.session.state == StateUserHangup) {
        // A hang-up during a wait ends the capture quietly, unless the device
        // had vanished and the line could not be hung up, which is told; one
        // during the failure path's own hang-up leaves that failure to be told.
        const QStringList told = hungUpByUser
            ? QStringList{}
            : QStringList{QStringLiteral(
                "Modem Did Not Respond To Hangup Command.  Please Verify That Disconnection Was Completed "
                "In Order To Avoid Extensive Long Distance Charges")};
        if (!hungUpInFailurePath)
            Check(view.messages == told, "a message after the user's hang-up", view.messages.join(u'|'));
        Check(!port.portOpen(), "the line is open after the user's hang-up");
        Check(ctx.session.failed, "the user's hang-up did not raise session.failed");
    } else {
        Check(ctx.session.failed, "a failed capture did not raise session.failed");
        Check(!port.portOpen(), "a failed capture left the line open");
        // A device that went away is its own failure, never the service's.
        const QString told = port.vanished() ? QString::fromLatin1(kDeviceVanishedMessage.text)
                                             : QString::fromLatin1(service.failureMessage);
        Check(view.messages.contains(told), "a failed capture without its message", view.messages.join(u'|'));
        Check(!port.vanished() || !view.messages.contains(QString::fromLatin1(service.failureMessage)),
              "a device gone blamed on the service", view.messages.join(u'|'));
        Check(timeCode == QStringLiteral("earlier") || timeCode.isEmpty(), "a rejected time code was kept",
              timeCode);
    }

    // The readers on each chunk as it came, whatever the capture made of it:
    // no crash, and agreement with the reference.
    for (const Chunk &chunk : chunks) {
        if (chunk.data.isEmpty() || chunk.data.size() > 256)
            continue;
        CheckReaders(chunk.data);
    }
    return 0;
}
