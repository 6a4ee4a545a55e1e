// The serial settings text parser on arbitrary texts, read both as Latin-1
// (what the settings file gives) and as UTF-8. A text it accepts must hold
// values a port can take, and the same settings written plainly must parse
// to the same thing.
#include "fuzzentry.h"

#include "portsettings.h"

#include <cstdio>
#include <cstdlib>

using namespace tocksmith;

namespace {

void Check(bool ok, const char *what, const QString &text)
{
    if (ok)
        return;
    std::fprintf(stderr, "port settings rule broken: %s [%s]\n", what, qPrintable(text));
    std::abort();
}

QString Plain(const PortSettings &s)
{
    static const char parity[] = {'n', 'e', 'o', 'm', 's'};
    static const char *const stop[] = {"1", "1.5", "2"};
    return QStringLiteral("%1,%2,%3,%4")
        .arg(s.speed)
        .arg(QLatin1Char(parity[int(s.parity)]))
        .arg(s.dataBits)
        .arg(QLatin1String(stop[int(s.stopBits)]));
}

void CheckText(const QString &text)
{
    const std::optional<PortSettings> parsed = ParsePortSettings(text);
    if (!parsed)
        return;
    Check(parsed->speed >= 1 && parsed->speed <= 4000000, "speed out of range", text);
    Check(parsed->dataBits >= 5 && parsed->dataBits <= 8, "data bits out of range", text);
    Check(text.count(u',') == 3, "accepted without four fields", text);
    const std::optional<PortSettings> again = ParsePortSettings(Plain(*parsed));
    Check(again && *again == *parsed, "the plain form parses differently", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    CheckText(QString::fromLatin1(text, qsizetype(size)));
    CheckText(QString::fromUtf8(text, qsizetype(size)));
    return 0;
}
