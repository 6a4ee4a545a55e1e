// The parser of the modem's AT#UD report on arbitrary answers. A named key
// it reads holds a value of its documented range; a key kept as sent is
// named once; the verdict on whatever it read stands.
#include "fuzzentry.h"

#include "linediagnostics.h"

#include <QSet>

#include <cstdio>
#include <cstdlib>

using namespace tocksmith;

namespace {

void Check(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "line diagnostics rule broken: %s\n", what);
    std::abort();
}

void InRange(const std::optional<int> &value, int low, int high, const char *what)
{
    Check(!value || (*value >= low && *value <= high), what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView answer(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<LineDiagnostics> report = ParseLineDiagnostics(answer);
    if (report) {
        InRange(report->receivedLevelDbm, -0x2F, 0, "received level");
        InRange(report->transmitLevelDbm, -0x1F, 0, "transmit level");
        InRange(report->noiseLevelDbm, -0x64, 0, "noise level");
        InRange(report->roundTripDelayMs, 0, 0xFFF, "round trip");
        InRange(report->finalReceiveRate, 0, 0xFA00, "receive rate");
        InRange(report->terminationCause, 0, 0xFF, "termination cause");
        Check(report->revision.isEmpty() || report->revision.size() == 3, "revision not d.d");
        QSet<QString> keys;
        for (const auto &[key, value] : report->other) {
            Check(!keys.contains(key), "a key kept twice");
            keys.insert(key);
            Check(key.size() <= 2 && key == key.toUpper(), "a key not of one or two upper-case digits");
        }
        Check(ParseLineDiagnostics(answer) == report, "parsed differently the second time");
    }
    const LineVerdict verdict = LineLooksPacketSwitched(report, {});
    Check(!verdict.reason.isEmpty(), "a verdict without its reason");
    Check(verdict.packetSwitched == verdict.accuracyMs.has_value(), "an accuracy without a packet line");
    return 0;
}
