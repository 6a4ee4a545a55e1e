// What a session learned about the time, kept together so that the clock
// tick, Update, the console's report and the record of calls read one value.
// The received time is never counted tick by tick: the current received time
// is always the line's instant plus what the elapsed clock has measured since
// its on-time marker arrived, so a late tick or a slow window cannot make it
// drift. The POSIX scale the system clock keeps repeats a second when a leap
// second is inserted (and skips one when it is deleted); a leap second the
// line announced is allowed for, so that a time received before it is still
// right after it.
#pragma once

#include "clock.h"
#include "leap.h"

#include <QDateTime>
#include <chrono>
#include <optional>

namespace tocksmith {

// How old a received time may be and still be set. An uncorrected PC
// oscillator is off by tens of ppm, and the received time's age is counted
// by it: after N minutes the aged time is off by about N * 60 s * ppm, 6 ms
// after 10 minutes at 10 ppm, already more than a calibrated call's one or
// two. Past that the time is not trusted to the millisecond, and dialling
// again costs less than a clock set wrong. Enough for a person to read the
// result and answer the questions and the authorisation dialog.
inline constexpr MonoTime kMostReceivedAge = std::chrono::minutes(10);

struct ReceivedTime {
    // The decoded line as local wall-clock time (marked Qt::UTC only for
    // plain arithmetic); invalid until a line has been decoded.
    QDateTime decodedDateTime;
    // When the on-time marker that closed the line arrived, on the elapsed
    // clock; with several seconds filtered, where their offset places it.
    std::optional<std::chrono::nanoseconds> markerArrival;
    // The UTC instant the marker named (whole seconds, POSIX scale), and the
    // system clock at markerArrival.
    QDateTime markerUtc;
    UtcTime systemAtMarker{};
    // A leap second the line announced for after its marker: at `at` (the
    // start of the next month) the POSIX scale repeats a second (insert) or
    // skips one (delete).
    struct PendingLeap {
        UtcTime at{};
        bool insert = true;
    };
    std::optional<PendingLeap> pendingLeap;

    // How the time was taken. offsetSeconds is the service's UTC minus the
    // system's (positive: the system clock is slow), filtered from `samples`
    // seconds whose kept values lie within spreadMs of each other. A call
    // whose line delay the service never calibrated takes its last line's
    // (more when a sink wanted more).
    double offsetSeconds = 0;
    int samples = 0;
    double spreadMs = 0;
    bool calibrated = false;
    // How far offsetSeconds may stand from the truth (ms, 95 %), at the
    // marker: made with the rest of these from the call's one result. A
    // time read later has aged (AgedUncertaintyMs).
    double uncertaintyMs = 0;
    // The system clock was stepped during the call (not slewed): the
    // offset is the one against the clock after the step.
    bool clockStepped = false;
    // The last line used: its marker ('*' or '#'; 0 before any), the advance
    // in force (ms), the leap warning, DUT1 (s)
    // and the line delay the service assumed or measured (ms); nullopt where
    // the service sends none.
    char marker = 0;
    std::optional<double> advanceMs;
    std::optional<Leap> leap;
    std::optional<double> dut1;
    std::optional<double> delayMs;

    // The service's UTC `sinceMarker` after the marker, as the system clock
    // numbers seconds.
    UtcTime utcAfter(std::chrono::nanoseconds sinceMarker) const
    {
        UtcTime utc = ToUtcTime(markerUtc) + sinceMarker;
        if (pendingLeap && pendingLeap->insert && utc >= pendingLeap->at)
            utc -= std::chrono::seconds(1);
        else if (pendingLeap && !pendingLeap->insert && utc >= pendingLeap->at - std::chrono::seconds(1))
            utc += std::chrono::seconds(1);
        return utc;
    }
    // The service's UTC at `elapsed` on the elapsed clock; nothing before a
    // time has been received.
    std::optional<UtcTime> utcAt(std::chrono::nanoseconds elapsed) const
    {
        if (!markerUtc.isValid() || !markerArrival)
            return std::nullopt;
        return utcAfter(elapsed - *markerArrival);
    }
};

} // namespace tocksmith
