// Capturing the time from a service's lines.
//
// The port takes the service's framing (data bits, parity, stop bits) at the
// connection's speed, then frames the stream at the service's on-time bytes,
// by the rule of its record (timeservice.h): each framed second is the text
// since the one before, stamped on both clocks in the read that brought it.
// The second is
// used only when
// - its text is one sound line of the service: before the line nothing but
//   a line break and a little noise (no other line, no marker byte), and
//   every field of the line sound and in agreement (ReadOnTimeText);
// - the sound line before it names the second before it, counted in the
//   whole seconds elapsed between their arrivals and the leap second
//   counted (LineConfirmation): a digit changed by noise, or a line given
//   the wrong marker, can then never pass for a time.
// Anything else is skipped and the capture reads on, for kCaptureSeconds at
// the most; a call that gets no sound second in that time fails with the
// service's message. The uncalibrated call therefore reads two lines.
//
// With calibration (a service that measures the echoed markers, the
// preference on, a port that echoes) every on-time byte goes straight back
// from the read path. The capture stays on the line up to
// kCalibrationSeconds for the service's calibrated marker, then takes
// kCalibratedSeconds consecutive calibrated seconds and filters their
// offsets. A skipped second, a marker no longer calibrated, a step of the
// system clock (its distance from the elapsed clock jumping by more than
// kClockStepLimit) or a second that disagrees with the run's first by more
// than kRunScatterLimit restarts that run: its earlier seconds are not used.
// When calibration never comes, the last confirmed line's own time is used.
// A sink that wants more seconds (chronyd) keeps the call on the line until
// the run has that many, and the received time is filtered from them all.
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
// Between two lines a second apart the system clock may move against the
// elapsed clock by a slew; more than this is a step.
inline constexpr MonoTime kClockStepLimit = std::chrono::milliseconds(5);
// The seconds of one run lie within this of its first, so within twice this
// of each other: their filtered time never stands a second away from any.
inline constexpr MonoTime kRunScatterLimit = std::chrono::milliseconds(400);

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

// The line a framed second holds, or nothing when it is not one sound line.
std::optional<FramedLine> ReadOnTimeText(const TimeService &service, const OnTimeText &text);

// Lines a call may use, from the framed seconds in the order they came.
class LineConfirmation {
public:
    explicit LineConfirmation(const TimeService &service)
        : m_service(service)
    {
    }
    struct Confirmed {
        FramedLine line;
        // The system clock moved against the elapsed clock since the line
        // before: seconds stamped before it are not comparable with this.
        bool clockStepped = false;
    };
    // The line of `text` when it is sound and follows on from the sound line
    // before it.
    std::optional<Confirmed> take(const OnTimeText &text);

private:
    const TimeService &m_service;
    std::optional<FramedLine> m_previous;
};

// True when a time code has been stored in timeCode and the received time
// set; false when the call failed (its message shown) or the user hung up.
// Reads the service's seconds until the call has its time, handing each one
// used to the sinks the moment it is confirmed. It takes the whole context,
// as it waits on the port, shows failures and hangs up.
bool CaptureTimeCode(Context &ctx, const TimeService &service, const SampleSinks &sinks);
// Ends the call as one that got no sound time from the service: hangs up
// and shows the service's failure. Always false.
bool FailGarbledCall(Context &ctx, const TimeService &service);

} // namespace tocksmith
