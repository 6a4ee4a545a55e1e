// What a call has gathered of the service's time, and when it may say so.
//
// A confirmed second (capture.h) is a sound line that follows the line of
// the second before it. Two faults that agree can still confirm a wrong
// one: two lines in a row whose seconds were moved alike. Such lines tell
// another time than the service's, whole seconds off, so every counted
// second is placed by the time it tells: its line's instant against its
// arrival on the elapsed clock, which no slew or step of the system clock
// moves. A group of seconds takes one that agrees with its newest within
// kAgreementLimit (plus what the fastest slew of the elapsed clock itself
// could add between them); whole seconds apart, it starts a group of its
// own.
//
// The call's time is settled when a confirmed second gives its group a
// lead of kLeadSeconds over every other group, and up to kDoubtSeconds more
// as other groups gather seconds: a line that moves seconds has shown that
// it does. A clean line settles after six seconds. On a line that moves
// half its seconds at random by one or two, each second of lead makes a
// wrong time about four times less likely, and a wrong group settles in
// about two calls in a hundred thousand. The group is fixed from then on.
//
// A second goes to the sinks only on the evidence of a result: once the
// call's time is settled, each confirmed second of it goes as it comes,
// right after its marker; none goes before (chronyd and an NTP
// shared-memory reader want each sample at once, and a segment that holds
// one sample could not take those of the seconds before in a burst).
//
// A line's leap warning is no part of its time, so a digit changed there
// passes every check of the line; it reaches a sink or the received time
// only when the line before it in the chain warns alike.
//
// The result is filtered (samplefilter.h) from the settled time's confirmed
// seconds or, for a call that feeds sinks, from those the sinks took, so
// that the report and the daemon have the same seconds: from the
// calibrated ones when there are kCalibratedSeconds of them, else from all
// of them, and the result is then uncalibrated. The filter works on the
// seconds' times against the elapsed clock and the result is placed at the
// newest second's marker, so a slew of the system clock during the call
// moves neither the filtered time nor the offset reported at that marker.
#pragma once

#include "capture.h"
#include "samplefilter.h"

#include <optional>
#include <vector>

namespace tocksmith {

// The seconds of one group lie within this of the group's newest one (plus
// a slew): a line moved by a whole second never joins it.
inline constexpr MonoTime kAgreementLimit = std::chrono::milliseconds(250);
// Beyond any slew: seconds further apart than this never agree.
inline constexpr MonoTime kAgreementCap = std::chrono::milliseconds(450);
// How far one time must lead every other before the call takes it, and
// how much further once other times have been seen.
inline constexpr int kLeadSeconds = 6;
inline constexpr int kDoubtSeconds = 2;

// The time a call gathered, ready for the received time.
struct GatheredTime {
    FramedLine last;                   // the newest second used
    FilteredOffset filtered;           // offset: against the system clock at `last` moved by shift
    std::chrono::nanoseconds shift{0}; // how far the filtered time moves last's marker earlier
    bool calibrated = false;
    // The delay the service assumed for the seconds it did not calibrate
    // (NIST's advance, TF.583's delay field, ms), from the newest of them;
    // the last line's when it calibrated every second; none where the
    // service sends no such field.
    std::optional<double> assumedDelayMs;
    // Every second used was calibrated, though too few of them for a
    // calibrated call: none is late by an assumed delay.
    bool everySecondCalibrated = false;
};

class CallEvidence {
public:
    // Takes a counted second; returns the second that may now go to the
    // sinks, if any.
    std::optional<FramedLine> add(const CountedSecond &second);
    // Marks the second the last add() returned as taken by the sinks.
    void markSent();

    bool settled() const { return m_settled.has_value(); }
    // Of the settled time: its confirmed calibrated seconds, and those the
    // sinks took.
    int calibratedSeconds() const;
    int sentSeconds() const;
    // Confirmed seconds of the settled time, or of the time that leads so
    // far: how far the call has come.
    int gatheredSeconds() const;
    // The settled time, filtered as the header says; nothing before it is
    // settled. fromSent: the call feeds sinks, whose seconds it reports.
    std::optional<GatheredTime> result(bool fromSent) const;

private:
    struct Second {
        FramedLine line;
        double timeSeconds; // its time against the elapsed clock, from the group's first
        bool confirmed = false;
        // The leap warning of the line it follows, when it is confirmed.
        std::optional<Leap> previousLeap;
        bool sent = false;
    };
    // The second is confirmed and the line before it warns alike.
    static bool LeapCorroborated(const Second &second);
    using Group = std::vector<Second>;

    std::vector<Group> m_groups;
    std::optional<std::size_t> m_settled;
    // The group whose newest second the last add() offered to the sinks.
    std::optional<std::size_t> m_offered;
};

} // namespace tocksmith
