// Capturing the time from a service's lines.
//
// The port takes the service's framing (data bits, parity, stop bits) at the
// connection's speed, then frames the stream at the service's on-time bytes,
// by the rule of its record (timeservice.h): each framed second is the text
// since the one before, stamped on both clocks in the read that brought it.
//
// A framed second counts only when
// - its text is one sound line of the service: before the line nothing but
//   a line break and a little noise (no other line, no marker byte), and
//   every field of the line sound and in agreement (ReadOnTimeText);
// - it arrived about a second after the on-time byte before it (within
//   kSecondTolerance on the elapsed clock). One that came sooner, such as a
//   copy of an earlier line sent again late, is no second at all: it
//   breaks the chain and never anchors the next line.
// A counted second is confirmed when the framed second right before it was
// counted too and its line names the second before this one, the leap
// second counted (LineConfirmation). So a line is confirmed only by the
// line of the immediately preceding second, received a second earlier: a
// lost line, a late copy or a torn line between them leaves the next one
// unconfirmed, and a digit changed by noise, or a line given the wrong
// marker, can never pass for a time. Which confirmed seconds make the
// call's time, and which go to the sinks, is the call's evidence
// (callevidence.h): two faults that agree still confirm a wrong second now
// and then, and only a time that leads all others is taken.
//
// Lines are compared on the elapsed clock, which no change of the system
// clock moves. The system clock's distance from the elapsed clock may
// change between two lines by a slew, up to chronyd's fastest (MaxSlew);
// more than that is a step. A leap second is no step, whether the kernel
// repeats the second or not.
//
// The capture reads for kCaptureSeconds at the most, kFeedingSeconds once
// the time of a call that feeds sinks is settled. With calibration (a
// service that measures the echoed markers, the preference on, a port that
// echoes) every on-time byte goes straight back from the read path, and
// the capture stays on the line up to kCalibrationSeconds for the
// service's calibrated marker, then until the settled time holds
// kCalibratedSeconds calibrated seconds. A sink that wants more seconds
// (chronyd) keeps the call on the line until it has had that many. A call
// whose time ran out, or whose line went quiet, ends with what it
// gathered: its settled time when there is one and the sinks had enough
// for a measurement of their own; a calibrated call that never got its
// calibrated seconds then reports its confirmed seconds, uncalibrated. A
// call that settled no time fails with the service's message.
#pragma once

#include "context.h"
#include "timesample.h"
#include "timeservice.h"

#include <QString>

namespace tocksmith {

inline constexpr qint16 kCalibrationSeconds = 12;
inline constexpr int kCalibratedSeconds = 5;
// The capture's whole time on the line: the calibration, the seconds a sink
// wants and room for lines lost to noise, within the 40 s or more before the
// service ends the call.
inline constexpr qint16 kCaptureSeconds = 30;
// A call that feeds sinks and has settled its time stays on the line up to
// this long for their samples; on a noisy line they come slowly.
inline constexpr qint16 kFeedingSeconds = 60;
// A line a second after the on-time byte before it arrives within this of
// a second later on the elapsed clock; sooner than that it is no second.
inline constexpr MonoTime kSecondTolerance = std::chrono::milliseconds(300);
// Once the call's time is settled, a line quiet this long has ended (the
// service hung up, the carrier was lost): the call ends with what it has.
// Whole seconds after the last marker another is due, give or take its
// tolerance, so the quiet runs that much longer: lines lost in a row are a
// noisy line, and the one after them may come a little late.
inline constexpr qint16 kQuietSeconds = 3;
inline constexpr MonoTime kQuietTime = std::chrono::seconds(kQuietSeconds) + kSecondTolerance;
// chronyd slews the clock by 83,333 ppm at the most (its maxslewrate); a
// clock reading taken beside the elapsed one is good to well within this.
inline constexpr MonoTime kClockReadingSlack = std::chrono::milliseconds(1);
// The most a slew can move the system clock against the elapsed clock in
// `interval`, the slack of the readings included.
constexpr MonoTime MaxSlew(MonoTime interval)
{
    const MonoTime span = interval < MonoTime(0) ? -interval : interval;
    return span * 83334 / 1000000 + kClockReadingSlack;
}

// A framed second that is one sound line of its service.
struct FramedLine {
    QString timeCode; // the line without its on-time bytes
    LineTime time;
    char marker = 0;         // the line's '*' or '#'
    bool calibrated = false; // the marker says the service measured the delay
    Stamp arrival;           // when the on-time byte arrived

    // The second as the sinks take it; its offset is the line's.
    TimeSample sample() const;
    std::chrono::nanoseconds offset() const { return sample().offset(); }
};

// The speed of the line a call's characters come at (bit/s): the one the
// modem's CONNECT named, else the port's own; 0 when neither is known.
qint32 LineBitRate(const Session &session, const SerialPort &port);
// Where the second of an on-time byte stamped at `arrival` began on a line
// of `bitRate` bit/s: the service's own place for it in the character
// (TimeService::onTimeBefore) before the stamp, on both clocks.
Stamp SecondStart(const TimeService &service, const Stamp &arrival, qint32 bitRate);
// For the bench alone, which shows what the character's time is worth: off,
// the stamp of the on-time byte is taken for the start of the second.
void SetCharacterTimeCountedForBench(bool counted);

// The line a framed second holds, or nothing when it is not one sound line.
std::optional<FramedLine> ReadOnTimeText(const TimeService &service, const OnTimeText &text);

// A framed second that counts: one sound line, about a second after the
// on-time byte before it.
struct CountedSecond {
    FramedLine line;
    // The line of the second before, when this one follows it: the second
    // is then confirmed.
    std::optional<FramedLine> previous;
    // The system clock was stepped against the elapsed clock since
    // `previous`: a sample stamped before the step no longer compares with
    // the clock.
    bool clockStepped = false;

    bool confirmed() const { return previous.has_value(); }
};

// Counted and confirmed seconds, from the framed seconds in the order they
// came.
class LineConfirmation {
public:
    explicit LineConfirmation(const TimeService &service)
        : m_service(service)
    {
    }
    // The second of `text`, when it counts.
    std::optional<CountedSecond> take(const OnTimeText &text);

private:
    const TimeService &m_service;
    // The framed second right before, when it was a counted second.
    std::optional<FramedLine> m_anchor;
    // When the last framed second of any kind arrived (elapsed clock).
    std::optional<MonoTime> m_lastOnTime;
};

// True when a time code has been stored in timeCode and the received time
// set from the capture's reading of it (the UTC its marker names, and the
// local time of the settings' zone); false when the call failed (its message shown) or the user hung up.
// Reads the service's seconds until the call has its time, handing each
// second to the sinks once the evidence allows (callevidence.h). It takes
// the whole context, as it waits on the port, shows failures and hangs up.
bool CaptureTimeCode(Context &ctx, const TimeService &service, const SampleSinks &sinks);
// Ends the call as one that got no sound time from the service: hangs up
// and shows the service's failure. Always false.
bool FailGarbledCall(Context &ctx, const TimeService &service);

} // namespace tocksmith
