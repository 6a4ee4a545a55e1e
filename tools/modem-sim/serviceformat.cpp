#include "serviceformat.h"

namespace tocksmith::sim {

namespace {

// CR LF, then the line; the marker closes the line at the on-time instant.
SecondText NistSecond(const LineSecond &named, std::chrono::nanoseconds advance, char marker)
{
    std::string line = nistLine(named, advance, marker);
    line.pop_back();
    return SecondText{"\r\n" + line, 2, line.size(), std::string(1, marker)};
}

// The line and CR LF, then a line of its own, "*" CR LF, whose "*" marks the
// second the line before named.
SecondText UsnoSecond(const LineSecond &named, std::chrono::nanoseconds, char)
{
    const std::string line = usnoLine(named);
    return SecondText{line + "\r\n", 0, line.size(), "*\r\n"};
}

std::vector<std::string> NoBanner()
{
    return {};
}

// clang-format off
const ServiceFormat kFormats[] = {
    {Service::Nist, nistBanner, NistSecond, true, "*#"},
    {Service::Usno, NoBanner, UsnoSecond, false, "*#"},
};
// clang-format on

} // namespace

const ServiceFormat &FormatOf(Service service)
{
    for (const ServiceFormat &format : kFormats)
        if (format.service == service)
            return format;
    return kFormats[0];
}

} // namespace tocksmith::sim
