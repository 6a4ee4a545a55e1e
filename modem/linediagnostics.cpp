#include "linediagnostics.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace tocksmith {

namespace {

constexpr QByteArrayView kReportToken = "2A4D3263";
constexpr int kMostValueDigits = 8; // the widest value documented is 0-FFFFFFFF
constexpr int kMostKeyDigits = 2;

// A named key's field and the largest value its reference documents.
struct NamedKey {
    DiagnosticKey key;
    int most;
    std::optional<int> LineDiagnostics::*field;
    bool negativeDbm = false;
};

constexpr NamedKey kNamedKeys[] = {
    {DiagnosticKey::CallSetupResult, 0xFF, &LineDiagnostics::callSetupResult},
    {DiagnosticKey::ReceivedLevel, 0x2F, &LineDiagnostics::receivedLevelDbm, true},
    {DiagnosticKey::TransmitLevel, 0x1F, &LineDiagnostics::transmitLevelDbm, true},
    {DiagnosticKey::NoiseLevel, 0x64, &LineDiagnostics::noiseLevelDbm, true},
    {DiagnosticKey::Nmse, 0xFF, &LineDiagnostics::nmse},
    {DiagnosticKey::NearEchoLoss, 0x3F, &LineDiagnostics::nearEchoLossDb},
    {DiagnosticKey::FarEchoLoss, 0x3F, &LineDiagnostics::farEchoLossDb},
    {DiagnosticKey::FarEchoDelay, 0xFFFF, &LineDiagnostics::farEchoDelayMs},
    {DiagnosticKey::RoundTripDelay, 0xFFF, &LineDiagnostics::roundTripDelayMs},
    {DiagnosticKey::CarrierLosses, 0xFF, &LineDiagnostics::carrierLosses},
    {DiagnosticKey::RateRenegotiations, 0xFF, &LineDiagnostics::rateRenegotiations},
    {DiagnosticKey::RetrainsRequested, 0xFF, &LineDiagnostics::retrainsRequested},
    {DiagnosticKey::RetrainsGranted, 0xFF, &LineDiagnostics::retrainsGranted},
    {DiagnosticKey::FinalTransmitRate, 0xFA00, &LineDiagnostics::finalTransmitRate},
    {DiagnosticKey::FinalReceiveRate, 0xFA00, &LineDiagnostics::finalReceiveRate},
    {DiagnosticKey::TerminationCause, 0xFF, &LineDiagnostics::terminationCause},
};

// V.58's callCleared codes as the references list them.
constexpr struct {
    int code;
    const char *text;
} kTerminationCauses[] = {
    {0x00, "cause unidentified"},
    {0x01, "no previous call"},
    {0x02, "call still in progress"},
    {0x03, "call waiting signal detected"},
    {0x04, "delayed: call attempts limit exceeded"},
    {0x19, "inactivity timer expired"},
    {0x1F, "DTR off: dialling inhibited"},
    {0x20, "DTR turned off"},
    {0x29, "blacklisted number"},
    {0x2A, "call attempts limit exceeded"},
    {0x2B, "extension phone off hook"},
    {0x2C, "call setup timer expired"},
    {0x2D, "incoming call detected"},
    {0x2E, "loop current interrupted"},
    {0x2F, "no dial tone"},
    {0x31, "reorder tone"},
    {0x33, "busy"},
    {0x34, "long space disconnect"},
    {0x3C, "carrier lost"},
    {0x3D, "training failed"},
    {0x3E, "no modulation in common"},
    {0x3F, "retrain failed"},
    {0x40, "too many retrains"},
    {0x41, "the network cleared the call"},
    {0x42, "fax detected"},
    {0x46, "in test mode"},
    {0x50, "a key aborted the call"},
    {0x51, "hung up by the computer (ATH)"},
    {0x52, "reset by the computer (ATZ)"},
    {0x5A, "frame reject"},
    {0x5B, "no error control established"},
    {0x5C, "protocol violation"},
    {0x5D, "too many LAPM retransmissions"},
    {0x5E, "error control negotiation failed"},
    {0x5F, "disconnect frame received"},
    {0x60, "SABME frame received"},
    {0x64, "data compression lost synchronisation"},
};

bool Space(char c)
{
    return c == ' ' || c == '\t';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<qint64> Hex(QByteArrayView digits, int most)
{
    if (digits.isEmpty() || digits.size() > most)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

void Keep(LineDiagnostics &report, int key, QByteArrayView value)
{
    // "digit.digit", the leading zero perhaps left out: 09 or 9 is 0.9.
    if (key == int(DiagnosticKey::Revision) && (value.size() == 1 || value.size() == 2)
        && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const QString digits = QString::fromLatin1(value).rightJustified(2, QLatin1Char('0'));
        report.revision = digits.left(1) + QLatin1Char('.') + digits.right(1);
        return;
    }
    for (const NamedKey &named : kNamedKeys) {
        if (int(named.key) != key)
            continue;
        if (const std::optional<qint64> number = Hex(value, kMostValueDigits);
            number && *number <= named.most) {
            report.*named.field = named.negativeDbm ? -int(*number) : int(*number);
            return;
        }
    }
    const QString name = QString::number(key, 16).toUpper();
    const QString text = QString::fromLatin1(value);
    const auto same = std::find_if(report.other.begin(), report.other.end(),
                                   [&](const auto &pair) { return pair.first == name; });
    if (same != report.other.end())
        same->second = text;
    else
        report.other.append({name, text});
}

// One line; `whole` when its end came, so that its last pair is whole too.
bool ReadLine(QByteArrayView line, bool whole, LineDiagnostics &report)
{
    const qsizetype diag = QByteArray(line.data(), line.size()).toUpper().indexOf("DIAG");
    if (diag < 0)
        return false;
    qsizetype i = diag + 4;
    const auto skipSpace = [&] {
        while (i < line.size() && Space(line[i]))
            ++i;
    };
    skipSpace();
    if (i >= line.size() || line[i] != '<')
        return false;
    ++i;
    skipSpace();
    const qsizetype tokenStart = i;
    while (i < line.size() && !Space(line[i]) && line[i] != '>')
        ++i;
    if (line.sliced(tokenStart, i - tokenStart).compare(kReportToken, Qt::CaseInsensitive) != 0)
        return false;
    struct Pair {
        QByteArrayView key, value;
    };
    QList<Pair> pairs;
    bool closed = false;
    while (true) {
        skipSpace();
        if (i >= line.size())
            break;
        if (line[i] == '>') {
            closed = true;
            break;
        }
        const qsizetype keyStart = i;
        while (i < line.size() && !Space(line[i]) && line[i] != '=' && line[i] != '>')
            ++i;
        const QByteArrayView key = line.sliced(keyStart, i - keyStart);
        if (i >= line.size() || line[i] != '=') {
            pairs.append(Pair{}); // no pair: noise, or a key cut off
            continue;
        }
        const qsizetype valueStart = ++i;
        if (i < line.size() && line[i] == '"') {
            const qsizetype close = line.indexOf('"', i + 1);
            i = close < 0 ? line.size() : close + 1;
        } else {
            while (i < line.size() && !Space(line[i]) && line[i] != '>')
                ++i;
        }
        pairs.append({key, line.sliced(valueStart, i - valueStart)});
    }
    if (!closed && !whole && !pairs.isEmpty())
        pairs.removeLast();
    for (const Pair &pair : pairs) {
        if (const std::optional<qint64> key = Hex(pair.key, kMostKeyDigits))
            Keep(report, int(*key), pair.value);
    }
    return true;
}

double Quantile(const QList<double> &sorted, double q)
{
    const double at = q * double(sorted.size() - 1);
    const auto below = qsizetype(std::floor(at));
    const qsizetype above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - double(below)) * (sorted[above] - sorted[below]);
}

QString Ms(double ms)
{
    return QString::number(std::lround(ms));
}

} // namespace

std::optional<LineDiagnostics> ParseLineDiagnostics(QByteArrayView answer)
{
    LineDiagnostics report;
    bool found = false;
    qsizetype start = 0;
    while (start <= answer.size()) {
        qsizetype end = start;
        while (end < answer.size() && answer[end] != '\r' && answer[end] != '\n')
            ++end;
        const bool whole = end < answer.size();
        if (end > start && ReadLine(answer.sliced(start, end - start), whole, report))
            found = true;
        start = end + 1;
    }
    if (!found)
        return std::nullopt;
    return report;
}

QString TerminationCauseText(int cause)
{
    for (const auto &known : kTerminationCauses) {
        if (known.code == cause)
            return QString::fromLatin1(known.text);
    }
    return QStringLiteral("cause 0x%1").arg(QString::number(cause, 16).toUpper());
}

LineVerdict LineLooksPacketSwitched(const std::optional<LineDiagnostics> &report,
                                    const QList<std::chrono::microseconds> &echoRoundTrips)
{
    std::optional<double> modemRoundTrip;
    if (report && report->roundTripDelayMs && *report->roundTripDelayMs > 0)
        modemRoundTrip = *report->roundTripDelayMs;
    QList<double> echoes;
    for (const std::chrono::microseconds roundTrip : echoRoundTrips) {
        if (roundTrip.count() > 0)
            echoes << std::chrono::duration<double, std::milli>(roundTrip).count();
    }
    std::sort(echoes.begin(), echoes.end());
    std::optional<double> spread;
    if (echoes.size() >= kFewestEchoesForSpread)
        spread = Quantile(echoes, kEchoSpreadHighQuantile) - Quantile(echoes, kEchoSpreadLowQuantile);

    QStringList evidence;
    if (modemRoundTrip && *modemRoundTrip > kLongestCircuitRoundTripMs)
        evidence << QStringLiteral(
                        "the modem measured a round trip of %1 ms, more than the %2 ms of a circuit "
                        "anywhere on Earth")
                        .arg(Ms(*modemRoundTrip), Ms(kLongestCircuitRoundTripMs));
    if (spread && *spread > kWidestCircuitEchoSpreadMs)
        evidence << QStringLiteral("the middle half of the echoes' round trips spread over %1 ms, more than "
                                   "the %2 ms that the modems and the port give on a circuit")
                        .arg(Ms(*spread), Ms(kWidestCircuitEchoSpreadMs));
    LineVerdict verdict;
    if (!evidence.isEmpty()) {
        double longest = modemRoundTrip.value_or(0.0);
        if (!echoes.isEmpty())
            longest = std::max(longest, echoes.last());
        verdict.packetSwitched = true;
        verdict.accuracyMs = longest / 2;
        verdict.reason = QStringLiteral("The line looks packet-switched (VoIP or an adapter): %1. Its two "
                                        "directions may be delayed unequally, so expect the time to within "
                                        "about ±%2 ms (half the round trip), calibrated or not")
                             .arg(evidence.join(QStringLiteral("; ")), Ms(*verdict.accuracyMs));
        return verdict;
    }
    QStringList seen;
    if (modemRoundTrip)
        seen << QStringLiteral("a round trip of %1 ms").arg(Ms(*modemRoundTrip));
    if (spread)
        seen << QStringLiteral("the middle half of the echoes within %1 ms").arg(Ms(*spread));
    verdict.reason = seen.isEmpty()
        ? QStringLiteral("Nothing tells how the line is switched: the modem gave no round trip and too few "
                         "echoes came back")
        : QStringLiteral("The line looks circuit-switched: %1").arg(seen.join(QStringLiteral(", ")));
    return verdict;
}

} // namespace tocksmith
