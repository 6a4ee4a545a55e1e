#include "ttyline.h"

// termios2 and its flags; <termios.h> must not be included with it.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tocksmith {

namespace {

tcflag_t CharacterSize(int dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

tcflag_t ParityFlags(PortSettings::Parity parity)
{
    switch (parity) {
    case PortSettings::Parity::None: return 0;
    case PortSettings::Parity::Even: return PARENB;
    case PortSettings::Parity::Odd: return PARENB | PARODD;
    case PortSettings::Parity::Mark: return PARENB | PARODD | CMSPAR;
    case PortSettings::Parity::Space: return PARENB | CMSPAR;
    }
    return 0;
}

// The speeds with a code of their own. Those go as their code, as a program
// reading the line with plain termios (the modem simulator, a driver that
// knows no other) expects; any other speed goes as a number.
tcflag_t SpeedCode(qint32 speed)
{
    struct Code {
        qint32 speed;
        tcflag_t code;
    };
    // clang-format off
    static constexpr Code kCodes[] = {
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
        {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
        {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
        {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
        {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    // clang-format on
    for (const Code &c : kCodes) {
        if (c.speed == speed)
            return c.code;
    }
    return BOTHER;
}

} // namespace

bool LineSettingsPossible(const PortSettings &settings)
{
    return settings.stopBits != PortSettings::StopBits::OneAndHalf || settings.dataBits == 5;
}

bool ConfigureTtyLine(int fd, const PortSettings &settings, Handshaking handshaking)
{
    if (!LineSettingsPossible(settings))
        return false;
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;

    tio.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | CIBAUD);
    tio.c_cflag |= CLOCAL | CREAD | CharacterSize(settings.dataBits) | ParityFlags(settings.parity);
    if (settings.stopBits != PortSettings::StopBits::One)
        tio.c_cflag |= CSTOPB;
    if (handshaking == HandshakeXonXoff || handshaking == HandshakeRtsCtsXonXoff)
        tio.c_iflag |= IXON | IXOFF;
    if (handshaking == HandshakeRtsCts || handshaking == HandshakeRtsCtsXonXoff)
        tio.c_cflag |= CRTSCTS;
    // The same speed both ways.
    const tcflag_t code = SpeedCode(settings.speed);
    tio.c_cflag |= code | (code << IBSHIFT);
    tio.c_ispeed = speed_t(settings.speed);
    tio.c_ospeed = speed_t(settings.speed);
    // A read returns what is there; the reader sleeps in poll() instead.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

bool RaiseModemLines(int fd)
{
    const int lines = TIOCM_DTR | TIOCM_RTS;
    return ::ioctl(fd, TIOCMBIS, &lines) == 0;
}

bool DiscardTtyInput(int fd)
{
    return ::ioctl(fd, TCFLSH, TCIFLUSH) == 0;
}

} // namespace tocksmith
