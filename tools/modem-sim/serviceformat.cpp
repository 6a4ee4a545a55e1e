#include "serviceformat.h"

namespace tocksmith::sim {

using namespace std::chrono_literals;

namespace {

// NIST ends its calls after 40 to 60 seconds (USNO's length is not known and
// taken the same); ROA cuts its TF.583 calls after two minutes, and PTB's
// length is not known, so it is taken to be ROA's.
constexpr double kNorthAmericanCallSeconds = 45;
constexpr double kTf583CallSeconds = 120;

// CR LF, then the line; the marker closes the line at the on-time instant.
SecondText NistSecond(const LineSecond &named, std::chrono::nanoseconds advance, char marker)
{
    std::string line = NistLine(named, advance, marker);
    line.pop_back();
    return SecondText{"\r\n" + line, 2, line.size(), std::string(1, marker)};
}

// The line and CR LF, then a line of its own, "*" CR LF, whose "*" marks the
// second the line before named.
SecondText UsnoSecond(const LineSecond &named, std::chrono::nanoseconds, char)
{
    const std::string line = UsnoLine(named);
    return SecondText{line + "\r\n", 0, line.size(), "*\r\n"};
}

// The line, its "*" or "#" and CR, then the LF at the instant. The flag
// stays outside the line's span: noise that puts false markers in the line
// leaves the service's own flag alone.
SecondText Tf583Second(const LineSecond &named, std::chrono::nanoseconds advance, char marker)
{
    const std::string line = Tf583Line(named, advance, marker);
    return SecondText{line + "\r", 0, line.size() - 1, "\n"};
}

// INRIM's line, its LF as early as its own delay field says.
SecondText InrimSecond(const LineSecond &named, std::chrono::nanoseconds advance, char marker)
{
    const std::string line = Tf583Line(named, advance, marker, Tf583Variant::Inrim);
    return SecondText{line + "\r", 0, line.size() - 1, "\n"};
}

std::vector<std::string> NoBanner()
{
    return {};
}

constexpr LoopBackRules kTf583LoopBack{kTf583AssumedDelay, 0};
constexpr LoopBackRules kInrimLoopBack{kInrimAssumedDelay, 0};

// NIST advances its marker so that the middle of the stop bit arrives on
// the second; USNO's "*" marks it from its start, sent 1.7 ms late by the
// generator; TF.583's second starts with the LF.
constexpr double kNistOnTimeBits = 9.5;
constexpr auto kUsnoGeneratorLate = 1700us;

// clang-format off
const ServiceFormat kFormats[] = {
    {Service::Nist, "nist", NistBanner, NistSecond, kNistLoopBack, "*#", "CONNECT 9600", kNorthAmericanCallSeconds,
     kNistOnTimeBits, 0ns},
    {Service::Usno, "usno", NoBanner, UsnoSecond, std::nullopt, "*#", "CONNECT 9600", kNorthAmericanCallSeconds,
     0, kUsnoGeneratorLate},
    {Service::Tf583, "tf583", NoBanner, Tf583Second, kTf583LoopBack, "*#", "CONNECT 1200", kTf583CallSeconds,
     0, 0ns},
    // --tf583-variant inrim; --service names the row above.
    {Service::Tf583, "tf583", NoBanner, InrimSecond, kInrimLoopBack, "*#", "CONNECT 1200", kTf583CallSeconds,
     0, 0ns, Tf583Variant::Inrim},
};
// clang-format on

} // namespace

const ServiceFormat &FormatOf(Service service, Tf583Variant variant)
{
    for (const ServiceFormat &format : kFormats)
        if (format.service == service && format.variant == variant)
            return format;
    return kFormats[0];
}

const ServiceFormat *FormatNamed(std::string_view name)
{
    for (const ServiceFormat &format : kFormats)
        if (format.name == name)
            return &format;
    return nullptr;
}

} // namespace tocksmith::sim
