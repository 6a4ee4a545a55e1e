#include "pseudoterminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tocksmith::sim {

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open(std::string &error)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    m_devicePath = name;

    // Raw from the start: a far end that never sets the line up still gets
    // bytes unchanged (no echo by the device, no CR/LF translation).
    termios tio{};
    if (tcgetattr(m_master, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(m_master, TCSANOW, &tio);
    }

    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0 || inotify_add_watch(m_inotify, name, IN_OPEN | IN_CLOSE) < 0) {
        error = std::string("inotify: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool PseudoTerminal::makeLink(const std::string &path, std::string &error)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = path + " exists and is not a symbolic link";
            return false;
        }
        ::unlink(path.c_str());
    }
    if (symlink(m_devicePath.c_str(), path.c_str()) != 0) {
        error = "cannot link " + path + ": " + std::strerror(errno);
        return false;
    }
    m_linkPath = path;
    return true;
}

void PseudoTerminal::removeLink()
{
    if (m_linkPath.empty())
        return;
    // Only our own link: another simulator may have taken the name since.
    char target[256];
    const ssize_t n = readlink(m_linkPath.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string_view(target, n) == m_devicePath)
        ::unlink(m_linkPath.c_str());
    m_linkPath.clear();
}

void PseudoTerminal::close()
{
    removeLink();
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_master >= 0)
        ::close(m_master);
    m_inotify = m_master = -1;
}

void PseudoTerminal::drainOpenWatch()
{
    char buffer[4096];
    while (::read(m_inotify, buffer, sizeof buffer) > 0) {}
}

bool PseudoTerminal::listening() const
{
    if (m_master < 0)
        return false;
    pollfd p{m_master, 0, 0};
    return poll(&p, 1, 0) >= 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

std::size_t PseudoTerminal::write(std::string_view data)
{
    if (!listening())
        return 0;
    return writeSome(data);
}

std::size_t PseudoTerminal::writeSome(std::string_view data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_master, data.data() + done, data.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return done;
}

long PseudoTerminal::read(char *buffer, std::size_t size)
{
    const ssize_t n = ::read(m_master, buffer, size);
    if (n >= 0)
        return n;
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    return -1; // EIO: nobody holds the device
}

int PseudoTerminal::farEndSpeed() const
{
    termios tio{};
    if (m_master < 0 || tcgetattr(m_master, &tio) != 0)
        return 0;
    switch (cfgetospeed(&tio)) {
    case B50: return 50;
    case B75: return 75;
    case B110: return 110;
    case B134: return 134;
    case B150: return 150;
    case B200: return 200;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B1800: return 1800;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

std::string PseudoTerminal::farEndFraming() const
{
    termios tio{};
    if (m_master < 0 || tcgetattr(m_master, &tio) != 0)
        return "?";
    int dataBits = 8;
    switch (tio.c_cflag & CSIZE) {
    case CS5: dataBits = 5; break;
    case CS6: dataBits = 6; break;
    case CS7: dataBits = 7; break;
    default: break;
    }
    const char parity = !(tio.c_cflag & PARENB) ? 'N' : (tio.c_cflag & PARODD) ? 'O' : 'E';
    return std::to_string(dataBits) + parity + ((tio.c_cflag & CSTOPB) ? '2' : '1');
}

} // namespace tocksmith::sim
