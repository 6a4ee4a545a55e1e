#include "commline.h"

#include <QRegularExpression>

namespace tocksmith {

namespace {

CommParity ParityFor(PortSettings::Parity parity)
{
    switch (parity) {
    case PortSettings::Parity::None: return CommParity::None;
    case PortSettings::Parity::Even: return CommParity::Even;
    case PortSettings::Parity::Odd: return CommParity::Odd;
    case PortSettings::Parity::Mark: return CommParity::Mark;
    case PortSettings::Parity::Space: return CommParity::Space;
    }
    return CommParity::None;
}

CommStopBits StopBitsFor(const PortSettings &settings)
{
    if (settings.stopBits == PortSettings::StopBits::One)
        return CommStopBits::One;
    return settings.dataBits == 5 ? CommStopBits::OneAndHalf : CommStopBits::Two;
}

} // namespace

std::optional<CommDcb> CommDcbFor(const PortSettings &settings, Handshaking handshaking)
{
    if (settings.stopBits == PortSettings::StopBits::OneAndHalf && settings.dataBits != 5)
        return std::nullopt;
    if (settings.speed < 1 || settings.dataBits < 5 || settings.dataBits > 8)
        return std::nullopt;
    CommDcb dcb;
    dcb.baudRate = quint32(settings.speed);
    dcb.byteSize = quint8(settings.dataBits);
    dcb.parity = ParityFor(settings.parity);
    dcb.stopBits = StopBitsFor(settings);
    const bool hardware = handshaking == HandshakeRtsCts || handshaking == HandshakeRtsCtsXonXoff;
    dcb.ctsFlow = hardware;
    dcb.rts = hardware ? CommLineControl::Handshake : CommLineControl::On;
    dcb.dtr = CommLineControl::On;
    dcb.xonXoff = handshaking == HandshakeXonXoff || handshaking == HandshakeRtsCtsXonXoff;
    return dcb;
}

CommTimeouts PortCommTimeouts()
{
    CommTimeouts t;
    t.readInterval = kCommNoWait;
    t.readTotalMultiplier = kCommNoWait;
    t.readTotalConstant = quint32(kCommReadWait.count());
    t.writeTotalMultiplier = 0;
    t.writeTotalConstant = quint32(kCommWriteLimit.count());
    return t;
}

QString CommDevicePath(const QString &name)
{
    static const QRegularExpression portName(QStringLiteral("^COM[0-9]+$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (portName.match(name).hasMatch())
        return QStringLiteral("\\\\.\\") + name;
    return name;
}

} // namespace tocksmith
