#include "linereport.h"

#include <cmath>

namespace tocksmith {

std::optional<LineReport> ReportOfLine(const Session &session)
{
    LineReport line;
    line.diagnostics = ParseLineDiagnostics(session.lineReport);
    line.echoes = int(session.echoRoundTrips.size());
    if (!line.diagnostics && session.echoRoundTrips.isEmpty())
        return std::nullopt;
    line.verdict = LineLooksPacketSwitched(line.diagnostics, session.echoRoundTrips);
    if (line.verdict.packetSwitched)
        return line; // its reason says what to expect
    const std::optional<int> roundTrip =
        line.diagnostics ? line.diagnostics->roundTripDelayMs : std::optional<int>();
    QString expect;
    if (session.received.calibrated)
        expect = QStringLiteral("expect a calibrated call to be good to a millisecond or two");
    else if (roundTrip && *roundTrip > 0)
        expect = QStringLiteral("expect an uncalibrated call to be late by up to about %1 ms, the line's "
                                "one-way delay, less what the service assumed")
                     .arg(std::lround(*roundTrip / 2.0));
    else
        expect = QStringLiteral("expect an uncalibrated call to be late by the line's one-way delay, 20 to "
                                "200 ms, less what the service assumed");
    line.verdict.reason += QStringLiteral("; ") + expect;
    return line;
}

} // namespace tocksmith
