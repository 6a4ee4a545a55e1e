#include "sinktable.h"

#include <algorithm>

namespace tocksmith {

// Each factory is defined in its sink's own file; where the platform lacks
// the daemon, sinks_windows.cpp defines it as a refusal.
OpenedSink OpenChronySockSink(const QString &path, int samplesPerCall);
OpenedSink OpenNtpShmSink(const QString &unit, int samplesPerCall);

namespace {

// NTP's reference clock addresses number the units in one byte.
constexpr int kMostNtpShmUnit = 255;

std::optional<QString> ReadNtpShmUnit(const QString &value)
{
    bool ok = false;
    const int unit = value.toInt(&ok);
    if (!ok || unit < 0 || unit > kMostNtpShmUnit)
        return std::nullopt;
    return QString::number(unit);
}

// clang-format off
constexpr SinkKind kSinkKinds[] = {
    {
        .key = "chrony-sock",
        .valueName = "PATH",
        .help = "send each sample of the call to chronyd's SOCK\n"
                "reference clock at PATH; the clock is not set",
        .clockKeeper = "chronyd",
        .readValue = nullptr,
        .valueNeeds = nullptr,
        .recordName = "chrony",
        .legend = "Fed to chrony",
        .toolTip = "Fed to chrony",
        .mark = ChartMark::Diamond,
        .open = OpenChronySockSink,
    },
    {
        .key = "ntp-shm",
        .valueName = "UNIT",
        .help = "write each sample of the call into the NTP shared\n"
                "memory segment of UNIT (0-255), which ntpd's or\n"
                "chronyd's SHM reference clock reads; the clock is not set",
        .clockKeeper = "the time daemon",
        .readValue = ReadNtpShmUnit,
        .valueNeeds = "a number from 0 to 255",
        .recordName = "SHM",
        .legend = "Fed to NTP shared memory",
        .toolTip = "Fed to an NTP daemon's shared memory",
        .mark = ChartMark::Square,
        .open = OpenNtpShmSink,
    },
};
// clang-format on

} // namespace

std::span<const SinkKind> SinkKinds()
{
    return kSinkKinds;
}

const SinkKind *SinkKindNamed(QStringView key)
{
    const auto row = std::ranges::find_if(kSinkKinds, [&](const SinkKind &kind) {
        return key == QLatin1String(kind.key);
    });
    return row == std::end(kSinkKinds) ? nullptr : &*row;
}

const SinkKind *SinkKindOfOption(QStringView argument)
{
    if (!argument.startsWith(u"--"))
        return nullptr;
    QStringView name = argument.mid(2);
    if (const qsizetype equals = name.indexOf(u'='); equals >= 0)
        name = name.left(equals);
    return SinkKindNamed(name);
}

const SinkKind *SinkKindRecordedAs(QStringView recordName)
{
    const auto row = std::ranges::find_if(kSinkKinds, [&](const SinkKind &kind) {
        return recordName == QLatin1String(kind.recordName);
    });
    return row == std::end(kSinkKinds) ? nullptr : &*row;
}

QString SinkOption(const SinkKind &kind)
{
    return QStringLiteral("--") + QLatin1String(kind.key);
}

} // namespace tocksmith
