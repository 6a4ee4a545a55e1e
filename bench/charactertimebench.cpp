// A character's own time on the line: whole sessions against the simulator,
// which paces its characters at the speed it connects at, each service's
// second where its rule puts it in the on-time character. The error of the
// reported instant against the simulator's truth, with the character's time
// left out (the stamp of the on-time byte taken for the second) and counted.
// The line's delay is the service's own advance, so what is left is the
// character and the machine.
#include "benchsupport.h"

#include "capture.h"

#include <cstdio>

namespace tocksmith::bench {

void PrintCharacterTime(double offsetSeconds, double ringSeconds)
{
    std::printf("\n2c. A character's time on the line: error of the reported UTC instant vs the simulator's\n"
                "    truth (line delay = the service's advance), the character's time left out vs counted\n"
                "    (goal: counted within 2 ms)\n");
    std::printf("   %-28s %6s %12s %11s\n", "service", "bit/s", "left out ms", "counted ms");
    struct Row {
        const char *name;
        const char *service;
        const char *bitRate;
        QStringList line;
        bool calibrate;
    };
    const Row rows[] = {
        {"TF.583 (PTB), not measured", "tf583", "1200", {}, false},
        {"TF.583 (INRIM), not measured", "tf583", "1200", {"--tf583-variant", "inrim"}, false},
        {"TF.583, calibrated", "tf583", "1200", {}, true},
        {"USNO", "usno", "1200", {"--connect", "CONNECT 1200"}, false},
        {"NIST, calibrated", "nist", "1200", {"--connect", "CONNECT 1200"}, true},
        {"NIST, calibrated", "nist", "9600", {}, true},
    };
    for (const Row &row : rows) {
        double error[2] = {0, 0};
        bool received[2] = {false, false};
        for (const bool counted : {false, true}) {
            SetCharacterTimeCountedForBench(counted);
            const SessionFigures f = MeasureSession(QString::fromLatin1(row.service), PumpKind::Sleeping,
                                                    offsetSeconds, ringSeconds, row.line, row.calibrate);
            received[counted] = f.received && f.calibrated == row.calibrate;
            error[counted] = f.markerErrorExactMs;
        }
        SetCharacterTimeCountedForBench(true);
        const auto shown = [&](bool counted) {
            return received[counted] ? QString::asprintf("%+.2f", error[counted]) : QStringLiteral("failed");
        };
        std::printf("   %-28s %6s %12s %11s\n", row.name, row.bitRate, qPrintable(shown(false)),
                    qPrintable(shown(true)));
        std::fflush(stdout);
    }
}

} // namespace tocksmith::bench
