// Serial settings texts, "speed,parity,data,stop" as in "9600,n,8,1" or the
// form built after a connection, " 28800,N,8,1". Parsing is kept apart from the
// port so that any text, however odd, can be fed to it on its own.
#pragma once

#include <QString>
#include <optional>

namespace tocksmith {

// The handshaking modes of the serial control: the flow control of the line.
enum Handshaking { HandshakeNone = 0, HandshakeXonXoff = 1, HandshakeRtsCts = 2, HandshakeRtsCtsXonXoff = 3 };
inline constexpr int kLastHandshaking = HandshakeRtsCtsXonXoff;

struct PortSettings {
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };

    qint32 speed = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    bool operator==(const PortSettings &) const = default;
};

// Four comma-separated fields, blanks around each allowed: a speed in digits
// (1 to 4000000), parity n/e/o/m/s in either case, data bits 5 to 8, stop bits
// 1, 1.5 or 2. Anything else gives nullopt.
std::optional<PortSettings> ParsePortSettings(const QString &text);

} // namespace tocksmith
