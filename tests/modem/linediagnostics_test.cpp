// The modem's report of its last call (AT#UD) as modems send it and as
// lines arrive damaged, and the judgement of the line from it and from the
// round trips of the echoes.
#include "linediagnostics.h"

#include <gtest/gtest.h>

#include <optional>

namespace tocksmith {

void PrintTo(const LineDiagnostics &report, std::ostream *os)
{
    const auto field = [&](const char *name, const std::optional<int> &value) {
        if (value)
            *os << name << '=' << *value << ' ';
    };
    *os << "{revision=" << report.revision.toStdString() << ' ';
    field("setup", report.callSetupResult);
    field("rx", report.receivedLevelDbm);
    field("tx", report.transmitLevelDbm);
    field("noise", report.noiseLevelDbm);
    field("nmse", report.nmse);
    field("nearEcho", report.nearEchoLossDb);
    field("farEcho", report.farEchoLossDb);
    field("farEchoDelay", report.farEchoDelayMs);
    field("roundTrip", report.roundTripDelayMs);
    field("losses", report.carrierLosses);
    field("renegotiations", report.rateRenegotiations);
    field("retrains", report.retrainsRequested);
    field("granted", report.retrainsGranted);
    field("txRate", report.finalTransmitRate);
    field("rxRate", report.finalReceiveRate);
    field("cause", report.terminationCause);
    for (const auto &[key, value] : report.other)
        *os << key.toStdString() << ":" << value.toStdString() << ' ';
    *os << '}';
}

} // namespace tocksmith

using namespace tocksmith;
using namespace std::chrono_literals;

namespace {

// A V.22 call at 1200 bit/s that the computer hung up, reported line by
// line after the echo of the command, as the references show the format.
const char kWholeReport[] = "AT#UD\r\r\n"
                            "DIAG <2A4D3263 0=10>\r\n"
                            "DIAG <2A4D3263 1=07 2=0 3=0>\r\n"
                            "DIAG <2A4D3263 5=\"C1051090\">\r\n"
                            "DIAG <2A4D3263 10=14 11=0A 12=4B 13=20>\r\n"
                            "DIAG <2A4D3263 14=2A 15=12 16=8 17=48>\r\n"
                            "DIAG <2A4D3263 20=5 21=5 26=4B0 27=4B0>\r\n"
                            "DIAG <2A4D3263 30=0 31=1 32=2 33=1>\r\n"
                            "DIAG <2A4D3263 34=4B0 35=4B0>\r\n"
                            "DIAG <2A4D3263 40=1 60=51>\r\n"
                            "\r\nOK\r\n";

LineDiagnostics WholeReport()
{
    LineDiagnostics report;
    report.revision = QStringLiteral("1.0");
    report.callSetupResult = 7;
    report.receivedLevelDbm = -20;
    report.transmitLevelDbm = -10;
    report.noiseLevelDbm = -75;
    report.nmse = 32;
    report.nearEchoLossDb = 42;
    report.farEchoLossDb = 18;
    report.farEchoDelayMs = 8;
    report.roundTripDelayMs = 72;
    report.carrierLosses = 0;
    report.rateRenegotiations = 1;
    report.retrainsRequested = 2;
    report.retrainsGranted = 1;
    report.finalTransmitRate = 1200;
    report.finalReceiveRate = 1200;
    report.terminationCause = 0x51;
    report.other = {{"2", "0"},  {"3", "0"},    {"5", "\"C1051090\""}, {"20", "5"},
                    {"21", "5"}, {"26", "4B0"}, {"27", "4B0"},         {"40", "1"}};
    return report;
}

const char kGarbage[] = "\x00\xff#$%DIAG\r\n<<>>=17=40\r\n";

LineDiagnostics RoundTrip(int ms)
{
    LineDiagnostics report;
    report.roundTripDelayMs = ms;
    return report;
}

TEST(LineDiagnostics, ReadsTheKeysTheReferencesName)
{
    EXPECT_EQ(ParseLineDiagnostics(kWholeReport), WholeReport());
    EXPECT_EQ(TerminationCauseText(*WholeReport().terminationCause), "hung up by the computer (ATH)");
}

TEST(LineDiagnostics, StandsNoiseAndDamage)
{
    const auto with = [](auto change) {
        LineDiagnostics report;
        change(report);
        return report;
    };
    const struct {
        const char *name;
        QByteArray answer;
        std::optional<LineDiagnostics> report;
    } cases[] = {
        {"ERROR: the modem has no such command", "AT#UD\r\r\nERROR\r\n", std::nullopt},
        {"silence", "", std::nullopt},
        {"garbage", QByteArray(kGarbage, sizeof kGarbage - 1), std::nullopt},
        {"another token", "DIAG <12345678 17=40>\r\n", std::nullopt},
        {"lower-case hex and token", "diag <2a4d3263 17=c8 10=1f>\r\n", with([](LineDiagnostics &r) {
             r.roundTripDelayMs = 200;
             r.receivedLevelDbm = -31;
         })},
        {"line feeds only, spaces around", "\nDIAG  <  2A4D3263   17=40  >\n\nOK\n", RoundTrip(64)},
        {"carriage returns only", "\rDIAG <2A4D3263 17=40>\rOK\r", RoundTrip(64)},
        // The line's end came: every pair is whole.
        {"a line without its '>'", "DIAG <2A4D3263 17=40 60=3C\r\nOK\r\n", with([](LineDiagnostics &r) {
             r.roundTripDelayMs = 64;
             r.terminationCause = 0x3C;
         })},
        // The answer stops mid-line: 60=3 may be 60=3C cut short.
        {"an answer cut off mid-line", "DIAG <2A4D3263 17=40 60=3", RoundTrip(64)},
        {"cut off after the '>'", "DIAG <2A4D3263 17=40 60=3C>", with([](LineDiagnostics &r) {
             r.roundTripDelayMs = 64;
             r.terminationCause = 0x3C;
         })},
        {"cut off in the token", "DIAG <2A4D32", std::nullopt},
        // A key sent again takes the later value; an unnamed one keeps its place among the others.
        {"several lines, keys sent again",
         "DIAG <2A4D3263 17=40 9A=1>\r\nDIAG <2A4D3263 17=48 9a=2 61=0>\r\n", with([](LineDiagnostics &r) {
             r.roundTripDelayMs = 72;
             r.other = {{"9A", "2"}, {"61", "0"}};
         })},
        // Beyond the documented range, or no number: kept as sent, not read.
        {"values out of range", "DIAG <2A4D3263 10=FF 17=1000 32=1G>\r\n", with([](LineDiagnostics &r) {
             r.other = {{"10", "FF"}, {"17", "1000"}, {"32", "1G"}};
         })},
        {"a quoted string with a space", "DIAG <2A4D3263 4=\"C1 45\" 17=40>\r\n",
         with([](LineDiagnostics &r) {
             r.roundTripDelayMs = 64;
             r.other = {{"4", "\"C1 45\""}};
         })},
        // No '=', no key, a key of three digits: noise between the pairs.
        {"noise between the pairs", "DIAG <2A4D3263 17=40 junk =5 123=4 10=1F>\r\n",
         with([](LineDiagnostics &r) {
             r.roundTripDelayMs = 64;
             r.receivedLevelDbm = -31;
         })},
        {"noise before DIAG", "\x1b[0m+++DIAG <2A4D3263 17=40>\r\n", RoundTrip(64)},
        {"leading zeros, and left out", "DIAG <2A4D3263 17=0040 0=9>\r\n", with([](LineDiagnostics &r) {
             r.revision = QStringLiteral("0.9");
             r.roundTripDelayMs = 64;
         })},
        {"a revision that is no d.d", "DIAG <2A4D3263 0=1A>\r\n", with([](LineDiagnostics &r) {
             r.other = {{"0", "1A"}};
         })},
        {"an empty report", "DIAG <2A4D3263>\r\n", LineDiagnostics{}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseLineDiagnostics(c.answer), c.report) << c.name;
}

TEST(LineDiagnostics, TerminationCauses)
{
    const struct {
        int cause;
        const char *text;
    } cases[] = {
        {0x3C, "carrier lost"},    {0x33, "busy"}, {0x2F, "no dial tone"}, {0x3B, "cause 0x3B"},
        {0, "cause unidentified"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TerminationCauseText(c.cause), c.text) << c.cause;
}

QList<std::chrono::microseconds> Ms(std::initializer_list<int> ms)
{
    QList<std::chrono::microseconds> roundTrips;
    for (const int each : ms)
        roundTrips << std::chrono::milliseconds(each);
    return roundTrips;
}

TEST(LineDiagnostics, SaysWhenTheLineLooksPacketSwitched)
{
    const struct {
        const char *name;
        std::optional<LineDiagnostics> report;
        QList<std::chrono::microseconds> echoes;
        bool packetSwitched;
        std::optional<double> accuracyMs;
        const char *reason;
    } cases[] = {
        {"a circuit", RoundTrip(72), Ms({90, 92, 91, 95, 90, 93}), false, std::nullopt,
         "The line looks circuit-switched: a round trip of 72 ms, the middle half of the echoes within 3 ms"},
        // A V.22 call measures no round trip: 0 is none.
        {"a circuit by its echoes alone", RoundTrip(0), Ms({90, 92, 91, 95, 90}), false, std::nullopt,
         "The line looks circuit-switched: the middle half of the echoes within 2 ms"},
        // One late echo (a busy moment of the computer) among steady ones.
        {"one late echo does not decide", std::nullopt, Ms({80, 81, 79, 80, 82, 80, 250}), false,
         std::nullopt, "The line looks circuit-switched: the middle half of the echoes within 2 ms"},
        // A DSP modem's 20 ms and a USB adapter's 16 ms at once.
        {"the worst of a circuit's equipment", std::nullopt, Ms({100, 112, 124, 108, 128, 116, 104, 120}),
         false, std::nullopt, "The line looks circuit-switched: the middle half of the echoes within 14 ms"},
        {"a round trip beyond any circuit's", RoundTrip(420), Ms({430, 432, 431, 433, 430}), true, 216.5,
         "The line looks packet-switched (VoIP or an adapter): the modem measured a round trip of 420 ms, "
         "more than the 300 ms of a circuit anywhere on Earth. Its two directions may be delayed unequally, "
         "so expect the time to within about ±217 ms (half the round trip), calibrated or not"},
        {"echoes that jitter by tens of ms", std::nullopt,
         Ms({180, 240, 200, 260, 190, 230, 250, 185, 245, 210}), true, 130,
         "The line looks packet-switched (VoIP or an adapter): the middle half of the echoes' round trips spread "
         "over 51 ms, more than the 15 ms that the modems and the port give on a circuit. Its two directions "
         "may be delayed unequally, so expect the time to within about ±130 ms (half the round trip), "
         "calibrated or not"},
        {"both", RoundTrip(520), Ms({380, 450, 400, 470, 390}), true, 260,
         "The line looks packet-switched (VoIP or an adapter): the modem measured a round trip of 520 ms, more "
         "than the 300 ms of a circuit anywhere on Earth; the middle half of the echoes' round trips spread "
         "over 60 ms, more than the 15 ms that the modems and the port give on a circuit. Its two directions "
         "may be delayed unequally, so expect the time to within about ±260 ms (half the round trip), "
         "calibrated or not"},
        {"too few echoes and no report", std::nullopt, Ms({90, 300, 92}), false, std::nullopt,
         "Nothing tells how the line is switched: the modem gave no round trip and too few echoes came back"},
        {"a report without a round trip",
         LineDiagnostics{},
         {},
         false,
         std::nullopt,
         "Nothing tells how the line is switched: the modem gave no round trip and too few echoes came back"},
    };
    for (const auto &c : cases) {
        const LineVerdict verdict = LineLooksPacketSwitched(c.report, c.echoes);
        EXPECT_EQ(verdict.packetSwitched, c.packetSwitched) << c.name;
        EXPECT_EQ(verdict.accuracyMs, c.accuracyMs) << c.name;
        EXPECT_EQ(verdict.reason, c.reason) << c.name;
    }
}

} // namespace
