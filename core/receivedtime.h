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
};

} // namespace tocksmith
