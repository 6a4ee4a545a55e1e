// What a session learned about the time, kept together so that the clock
// tick, Update and the console's report read one value. The received time is
// never counted tick by tick: the current received time is always the decoded
// time plus what the monotonic clock has measured since the on-time marker
// arrived, so a late tick or a slow window cannot make it drift.
#pragma once

#include <QDateTime>
#include <chrono>
#include <optional>

namespace tocksmith {

struct ReceivedTime {
    // The decoded line as local wall-clock time (marked Qt::UTC only for
    // plain arithmetic); invalid until a line has been decoded.
    QDateTime decodedDateTime;
    // When the on-time marker that closed the line arrived, on the monotonic
    // clock.
    std::optional<std::chrono::nanoseconds> markerArrival;
    // The UTC instant the marker named, and the system's UTC clock when it
    // arrived (their difference is the offset the console reports).
    QDateTime markerUtc;
    QDateTime systemUtcAtMarker;

    // How the time was taken. offsetSeconds is the service's UTC minus the
    // system's (positive: the system clock is slow), filtered from `samples`
    // seconds whose kept values lie within spreadMs of each other. A call
    // whose line delay the service never calibrated has one sample, its
    // last line's.
    double offsetSeconds = 0;
    int samples = 0;
    double spreadMs = 0;
    bool calibrated = false;
    // The last line used: its marker ('*' or '#'; 0 before any), and for NIST
    // the advance in force (ms), the leap flag (0 none, 1 insert, 2 delete)
    // and DUT1 (s); nullopt where the service sends none.
    char marker = 0;
    std::optional<double> advanceMs;
    std::optional<int> leap;
    std::optional<double> dut1;
};

} // namespace tocksmith
