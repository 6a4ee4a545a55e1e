// Whether chronyd keeps good time without a call: what it says of the source
// it follows, read through `chronyc -c tracking` (chronyc's machine-readable
// output, which stays the same across versions where its tables do not).
//
//   const ChronyQuery query = QueryChronyTracking(host);   // host: chronyc's -h, or empty
//   if (query.tracking) {
//       const ChronyVerdict verdict = JudgeChronyTracking(*query.tracking, RefidFromText("ACTS"), 0.1);
//       if (verdict.synchronisedElsewhere) … no call needed, verdict.reason says why
//   }
//
// Synchronised elsewhere means: chronyd is synchronised, to a source that is
// neither this program's reference clock (the refid given to its refclock in
// chrony.conf) nor chronyd's own clock served by `local`, and its root
// distance (half the root delay plus the root dispersion: how far its time
// may be from the true time) is within the limit. chronyc reaches chronyd
// through its command socket when it may, else through the monitoring port on
// localhost, which answers tracking without any privilege.
#pragma once

#include <QString>

#include <optional>

namespace tocksmith {

// How long chronyc may take; it retries a silent chronyd itself before this.
inline constexpr int kChronycTimeoutMs = 10000;
// The refid chronyd shows while it serves its own clock (`local`): 127.127.1.1.
inline constexpr quint32 kChronyLocalRefid = 0x7F7F0101;

struct ChronyTracking {
    quint32 refid = 0;
    QString source; // the name or address of the reference
    int stratum = 0;
    double rootDelay = 0;      // s
    double rootDispersion = 0; // s
    QString leapStatus;        // "Normal", "Insert second", "Delete second" or "Not synchronised"

    bool synchronised() const { return leapStatus != QLatin1String("Not synchronised"); }
    double rootDistance() const { return rootDelay / 2 + rootDispersion; }
};

// One line of `chronyc -c tracking`; nothing when it is not one.
std::optional<ChronyTracking> ParseChronyTracking(const QString &line);
// A refid as chrony.conf writes it ("ACTS") as chronyd numbers it.
quint32 RefidFromText(const QString &refid);

struct ChronyVerdict {
    bool synchronisedElsewhere = false;
    QString reason; // "chronyd is synchronised to …" or why it does not count as such
};
ChronyVerdict JudgeChronyTracking(const ChronyTracking &tracking, quint32 ownRefid, double maxDistance);

struct ChronyQuery {
    std::optional<ChronyTracking> tracking;
    QString error; // why there is none: chronyc missing, chronyd not answering, …
};
// Runs chronyc (with -h host unless host is empty) for the tracking line.
ChronyQuery QueryChronyTracking(const QString &host, int timeoutMs = kChronycTimeoutMs);

} // namespace tocksmith
