#include "portsettings.h"

#include <QStringList>

namespace tocksmith {

namespace {

constexpr qint64 kMaxSpeed = 4000000;

bool AllDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

std::optional<PortSettings> ParsePortSettings(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;

    PortSettings s;

    const QString speed = fields[0].trimmed();
    // Digits only, and no more of them than a speed can have, so that the
    // conversion cannot overflow.
    if (!AllDigits(speed) || speed.size() > 10)
        return std::nullopt;
    const qint64 value = speed.toLongLong();
    if (value < 1 || value > kMaxSpeed)
        return std::nullopt;
    s.speed = qint32(value);

    const QString parity = fields[1].trimmed().toLower();
    if (parity == QLatin1String("n"))
        s.parity = PortSettings::Parity::None;
    else if (parity == QLatin1String("e"))
        s.parity = PortSettings::Parity::Even;
    else if (parity == QLatin1String("o"))
        s.parity = PortSettings::Parity::Odd;
    else if (parity == QLatin1String("m"))
        s.parity = PortSettings::Parity::Mark;
    else if (parity == QLatin1String("s"))
        s.parity = PortSettings::Parity::Space;
    else
        return std::nullopt;

    const QString data = fields[2].trimmed();
    if (data.size() != 1 || data[0] < QLatin1Char('5') || data[0] > QLatin1Char('8'))
        return std::nullopt;
    s.dataBits = data[0].unicode() - '0';

    const QString stop = fields[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = PortSettings::StopBits::One;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = PortSettings::StopBits::OneAndHalf;
    else if (stop == QLatin1String("2"))
        s.stopBits = PortSettings::StopBits::Two;
    else
        return std::nullopt;

    return s;
}

} // namespace tocksmith
