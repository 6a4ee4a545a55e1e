// The time-code capture and both decoders on arbitrary modem input: any
// bytes, in any chunks, at any pace, with the device vanishing or the user
// hanging up at any moment. Whatever arrives, a capture either fails the way
// a failed capture must (sessionFailed, the service's message, the line hung
// up) or accepts a line whose own fields name the time that the decoder then
// produces. Garbage must never become a received time.
//
// The same bytes, read as doubles, also feed the sample filter that turns a
// call's per-second offsets into one: whatever the numbers (not-a-number and
// infinities included), it keeps its share of the usable ones and averages
// within their range.
//
// With the first byte's second bit the NIST capture calibrates: it echoes
// every marker and reads '*' and '#' lines until enough '#' seconds came, and
// each line it reads must pass the single line's tests.
//
// Input: service and zone bytes, then chunks (fuzzinput.h) in quarter seconds.
#include "fuzzentry.h"
#include "fuzzinput.h"
#include "timecodereference.h"

#include "capture.h"
#include "context.h"
#include "decode.h"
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

std::optional<CivilTime> Reference(bool usno, const QString &timeCode)
{
    const std::string code = timeCode.toLatin1().toStdString();
    if (usno)
        return ReferenceUsnoShape(code) ? ReferenceUsnoTime(code) : std::nullopt;
    return ReferenceNistShape(code) ? ReferenceNistTime(code) : std::nullopt;
}

// The pure readers against the reference, on any text at all.
void CheckReaders(const QByteArray &bytes)
{
    const QString text = QString::fromLatin1(bytes);
    const std::string code = bytes.toStdString();
    const std::optional<QDateTime> nist = NistLineUtc(text);
    const std::optional<CivilTime> nistRef = ReferenceNistTime(code);
    Check(nist.has_value() == nistRef.has_value(),
          "NIST reader accepts what the reference does not, or the reverse", text);
    if (nist)
        Check(*nist == ToQt(*nistRef), "NIST reader's time", text);
    const std::optional<QDateTime> usno = UsnoLineUtc(text);
    const std::optional<CivilTime> usnoRef = ReferenceUsnoTime(code);
    Check(usno.has_value() == usnoRef.has_value(),
          "USNO reader accepts what the reference does not, or the reverse", text);
    if (usno)
        Check(*usno == ToQt(*usnoRef), "USNO reader's time", text);

    for (const bool isUsno : {false, true}) {
        const TimeCodeCheck check = isUsno ? CheckUsnoText(text) : CheckNistText(text);
        Check(check.tooShort == (text.size() < (isUsno ? 19 : 21)), "length test", text);
        if (check.accepted) {
            Check(text.endsWith(check.timeCode), "time code is not the end of the text", text);
            Check(Reference(isUsno, check.timeCode).has_value(), "a text the reference rejects was accepted",
                  text);
        }
    }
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
    const bool usno = first & 1;
    const bool calibrate = first & 2;
    const qint16 zone = qint16(int(in.byte() % 27) - 13);
    const qint16 daylight = qint16(in.byte() % 3);
    const std::vector<Chunk> chunks = ReadChunks(in, 250ms);

    ScriptedTime time;
    FakeSerialPort port(time);
    RecordingView view;
    Context ctx;
    ctx.view = &view;
    ctx.port = &port;
    ctx.pump = &time;
    ctx.clock = &time;
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    ctx.timeSettings.useUsno = usno ? True : False;
    ctx.timeSettings.zoneOffset = zone;
    ctx.timeSettings.daylightSaving = daylight;
    ctx.timeSettings.timeCode = QStringLiteral("earlier");
    ctx.sessionState = StateRunning;
    ctx.calibrateLineDelay = calibrate;
    port.setPortOpen(true);

    bool hungUpByUser = false;
    bool hungUpInFailurePath = false;
    MonoTime at{0};
    for (const Chunk &chunk : chunks) {
        at += chunk.delay;
        time.at(at, [&, chunk] {
            switch (chunk.action) {
            case Chunk::Action::Data: port.receive(chunk.data); break;
            case Chunk::Action::Vanish: port.vanish(); break;
            case Chunk::Action::Hangup:
                if (ctx.sessionState == StateRunning) {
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

    const bool captured = usno ? CaptureUsnoLine(ctx) : CaptureNistLine(ctx);
    const QString &timeCode = ctx.timeSettings.timeCode;

    if (captured) {
        Check(!ctx.sessionFailed && view.messages.isEmpty(), "a capture that failed returned true");
        Check(!hungUpByUser, "a capture went on after the user hung up");
        // The line is the text between the first two markers of what was read.
        const QByteArray stream = port.reads.join(); // everything the program read, in order
        const bool echoed = calibrate && !usno;
        QByteArray cut = stream;
        if (echoed)
            cut.replace('#', '*');
        const QList<QByteArray> parts = cut.split('*');
        Check(parts.size() >= 3, "accepted without two markers", QString::fromLatin1(stream));
        if (echoed) {
            // The last line used is one whole line between two markers.
            bool found = false;
            for (qsizetype i = 1; i + 1 < parts.size() && !found; ++i)
                found = !timeCode.isEmpty() && QString::fromLatin1(parts[i]).endsWith(timeCode);
            Check(found, "time code is not the end of a received line", timeCode);
            Check(ctx.receivedTime.calibrated == (ctx.receivedTime.marker == '#'),
                  "calibrated without a '#'");
            Check(ctx.receivedTime.samples >= 1, "a received time without samples");
        } else {
            const QString received = QString::fromLatin1(parts[1]);
            Check(!timeCode.isEmpty() && received.endsWith(timeCode),
                  "time code is not the end of the received line", received + u'|' + timeCode);
            Check(!ctx.receivedTime.calibrated && ctx.receivedTime.samples == 1,
                  "one line taken as calibrated");
        }
        const std::optional<CivilTime> line = Reference(usno, timeCode);
        Check(line.has_value(), "accepted a line that names no time", timeCode);

        if (usno)
            DecodeUsnoLine(ctx);
        else
            DecodeNistLine(ctx);
        const QDateTime utc = ToQt(*line);
        const QDateTime local = utc.addSecs(3600 * (zone + (daylight == 1 ? 1 : 0)));
        Check(ctx.receivedTime.markerUtc == utc, "decoded UTC is not the line's", timeCode);
        Check(ctx.receivedTime.decodedDateTime.date() == local.date()
                  && ctx.receivedTime.decodedDateTime.time() == local.time(),
              "decoded local time is not the line's",
              timeCode + u' ' + ctx.receivedTime.decodedDateTime.toString(Qt::ISODate));
        Check(ctx.timeSettings.newDateTime == ctx.receivedTime.decodedDateTime,
              "newDateTime is not the decoded time");
        Check(ctx.timeSettings.timeOfDay == utc.time(), "timeOfDay is not the line's", timeCode);
    } else if (ctx.sessionState == StateUserHangup) {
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
        Check(ctx.sessionFailed, "the user's hang-up did not raise sessionFailed");
    } else {
        Check(ctx.sessionFailed, "a failed capture did not raise sessionFailed");
        Check(!port.portOpen(), "a failed capture left the line open");
        const QString message = usno ? QStringLiteral("Unable To Synchronize Data With USNO")
                                     : QStringLiteral("Unable To Synchronize Data With NIST");
        Check(view.messages.contains(message), "a failed capture without its message");
        Check(timeCode == QStringLiteral("earlier") || timeCode.isEmpty(), "a rejected time code was kept",
              timeCode);
    }

    // The decoders and readers on each chunk as it came, whatever the capture
    // made of it: no crash, and agreement with the reference.
    for (const Chunk &chunk : chunks) {
        if (chunk.data.isEmpty() || chunk.data.size() > 256)
            continue;
        CheckReaders(chunk.data);
        ctx.timeSettings.timeCode = QString::fromLatin1(chunk.data);
        DecodeNistLine(ctx);
        DecodeUsnoLine(ctx);
    }
    return 0;
}
