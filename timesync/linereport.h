// What the call's line was like, from the modem's own report (AT#UD after
// the hang-up, linediagnostics.h) and the round trips the service measured
// from the echoed markers, and what accuracy that leaves the call.
//
//   if (const std::optional<LineReport> line = ReportOfLine(ctx.session))
//       tell(line->verdict.reason);
#pragma once

#include "linediagnostics.h"
#include "session.h"

#include <optional>

namespace tocksmith {

struct LineReport {
    std::optional<LineDiagnostics> diagnostics; // none: the modem gave no report
    int echoes = 0;                             // the echoes' round trips judged
    // LineLooksPacketSwitched's, its reason ending in what accuracy to
    // expect of this call.
    LineVerdict verdict;
};

// None when the modem gave no report and no echo was measured.
std::optional<LineReport> ReportOfLine(const Session &session);

} // namespace tocksmith
