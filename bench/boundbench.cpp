// How often a call's bound holds the truth, and how wide it is: the seeded
// calls over modelled lines that tests/timesync/boundcoverage_test.cpp runs,
// more of them, gathered by service and calibration.
#include "benchsupport.h"

#include "modelledline.h"

#include <cstdio>

namespace tocksmith::bench {

namespace {

struct BoundKind {
    const char *name;
    const TimeService &(*service)();
    bool calibrate;
};

const BoundKind kBoundKinds[] = {
    {"NIST, echo", NistService, true},    {"NIST, no echo", NistService, false},
    {"TF.583, echo", Tf583Service, true}, {"TF.583, no echo", Tf583Service, false},
    {"USNO", UsnoService, false},
};
const double kOneWayMs[] = {20, 45, 100, 190};
// Quiet and noisy: each line's and echo's jitter (standard deviation), the
// echo path's difference either way, the lines lost (half as many again
// with a digit changed).
const test::LineConditions kNoise[] = {
    {NistService(), false, 0, 0.3, 0.5, 0},
    {NistService(), false, 0, 0.5, 2.0, 0.1},
};

} // namespace

void MeasureAndPrintBoundCoverage(int callsPerRow)
{
    std::printf(
        "\n2d. A call's 95 %% bound over modelled lines on scripted time: %d seeded calls for each\n"
        "    one-way delay (20, 45, 100, 190 ms) and noise (quiet: jitter 0.3 ms, echo path +-0.5 ms;\n"
        "    noisy: jitter 0.5 ms, echo path +-2 ms, 10 %% of lines lost, 5 %% a digit changed)\n",
        callsPerRow);
    std::printf("   calls that reached their time, by how they took it (a call with the echo whose\n"
                "   calibrated seconds ran short takes its confirmed ones, uncalibrated)\n");
    std::printf("   %-16s %5s %-12s %6s %9s %10s %10s %10s\n", "service", "noise", "result", "calls",
                "covered", "median ms", "p95 ms", "worst err");
    for (const BoundKind &kind : kBoundKinds) {
        for (int n = 0; n < 2; ++n) {
            struct Tally {
                int calls = 0, covered = 0;
                std::vector<double> bounds;
                double worst = 0;
            } byResult[2]; // uncalibrated, calibrated
            int failed = 0;
            for (const double oneWay : kOneWayMs) {
                const test::LineConditions line{kind.service(),
                                                kind.calibrate,
                                                oneWay,
                                                kNoise[n].jitterMs,
                                                kNoise[n].asymmetryMs,
                                                kNoise[n].lostLines};
                for (int i = 0; i < callsPerRow; ++i) {
                    const test::ModelledCall call =
                        test::RunModelledCall(line,
                                              std::uint32_t(oneWay) * 1000003u + std::uint32_t(i) + 17u);
                    if (!call.received) {
                        ++failed;
                        continue;
                    }
                    Tally &t = byResult[call.calibrated ? 1 : 0];
                    ++t.calls;
                    t.covered += call.covered() ? 1 : 0;
                    t.bounds.push_back(call.boundMs);
                    t.worst = std::max(t.worst, std::abs(call.errorMs));
                }
            }
            for (int c = 1; c >= 0; --c) {
                const Tally &t = byResult[c];
                if (t.calls == 0)
                    continue;
                std::printf("   %-16s %5s %-12s %6d %8.1f%% %10.2f %10.2f %10.2f\n", kind.name,
                            n == 0 ? "quiet" : "noisy", c ? "calibrated" : "uncalibrated", t.calls,
                            100.0 * t.covered / t.calls, Median(t.bounds), Percentile(t.bounds, 95), t.worst);
            }
            if (failed > 0)
                std::printf("   %-16s %5s %-12s %6d\n", kind.name, n == 0 ? "quiet" : "noisy", "no time",
                            failed);
        }
    }
    std::fflush(stdout);
}

} // namespace tocksmith::bench
