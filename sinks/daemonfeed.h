// The time daemons this platform can feed, opened for a call: chronyd's SOCK
// socket and an NTP daemon's shared-memory segment where they exist (Linux),
// none elsewhere (Windows), so that the console front end asks for a feed
// without knowing which platform it runs on.
#pragma once

#include "timesample.h"

#include <QString>

#include <memory>

namespace tocksmith {

// chronyd's reference clock makes a measurement at a poll only from four or
// more samples that came since the poll before (its default median filter);
// fewer wait in the filter for the next poll, for a daily call the next day.
// A call's samples, one a second, may straddle a poll: seven in a row leave
// four on one side of it whatever the poll interval, from 4 s (poll 2) up.
inline constexpr int kChronySamplesPerCall = 7;
// The fewest that make one measurement, in the call's last poll at least.
inline constexpr int kChronySamplesForAMeasurement = 4;

struct OpenedFeed {
    std::unique_ptr<TimeSampleSink> sink; // null when it could not be opened
    QString error;                        // why not, naming the socket or unit
};

// A call stays on the line until `samplesPerCall` samples are sent.
OpenedFeed OpenChronySockFeed(const QString &path, int samplesPerCall);
OpenedFeed OpenNtpShmFeed(int unit, int samplesPerCall);

} // namespace tocksmith
