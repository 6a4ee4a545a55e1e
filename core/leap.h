// A leap second announced for the end of the month. NIST's leap flag, NTP's
// leap indicator (the shared-memory record's) and chronyd's SOCK sample all
// number it alike, so one code serves the line, the received time and every
// sink, and a sink writes it as it is.
#pragma once

namespace tocksmith {

enum Leap : int {
    LeapNone = 0,
    LeapInsertSecond = 1, // 23:59:60 follows 23:59:59
    LeapDeleteSecond = 2, // 23:59:58 is the month's last second
};

} // namespace tocksmith
