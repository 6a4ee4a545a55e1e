// A deliberately small serial client for the simulator's tests: plain POSIX
// calls on the device, so the tests do not lean on the program's own port
// code. Notes the system time at which each "*" and each LF arrives, and can
// send each on-time marker ("*" or "#") straight back, as a calibrating
// caller does; or, for TF.583, the line's "*" or "#" when the LF after it
// (the on-time byte) arrives.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tocksmith::test {

class PtyClient {
public:
    using SysTime = std::chrono::system_clock::time_point;

    ~PtyClient() { close(); }

    bool open(const std::string &path, speed_t speed = B9600)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        termios tio{};
        tcgetattr(m_fd, &tio);
        cfmakeraw(&tio);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        return tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool send(std::string_view bytes)
    {
        return m_fd >= 0 && ::write(m_fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }

    // Everything that arrives within the time.
    std::string readFor(std::chrono::milliseconds time) { return readUntil({}, time); }

    // Reads until the text read by this call contains token (an empty token
    // never matches) or the time is up; returns the text read by this call.
    std::string readUntil(std::string_view token, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string text;
        while (m_fd >= 0 && !hungUp) {
            if (!token.empty() && text.find(token) != std::string::npos)
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0)
                continue;
            const SysTime arrival = std::chrono::system_clock::now();
            char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    hungUp = true; // EIO: the device is gone
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\n') {
                    lineFeeds.push_back(arrival);
                    if (echoAtLineFeed && echo && m_flag)
                        sendBack(m_flag);
                    m_flag = 0;
                    continue;
                }
                if (buffer[i] != '*' && buffer[i] != '#')
                    continue;
                if (echoAtLineFeed)
                    m_flag = buffer[i];
                else if (echo)
                    sendBack(buffer[i]);
                if (buffer[i] == '*')
                    markers.push_back(arrival);
                onTimeMarkers.push_back({buffer[i], arrival});
            }
            text.append(buffer, n);
            received += std::string_view(buffer, n);
        }
        return text;
    }

    struct OnTimeMarker {
        char marker;
        SysTime arrival;
    };
    // What to send back for each "*" or "#" the moment it is read: nothing
    // (0), the marker itself (kSameMarker) or another byte.
    static constexpr char kSameMarker = '\x01';
    char echo = 0;
    // Echo the last "*" or "#" of a line when its LF arrives, not at once.
    bool echoAtLineFeed = false;

    std::vector<SysTime> markers;            // arrival of every "*" so far
    std::vector<OnTimeMarker> onTimeMarkers; // every "*" and "#" so far
    std::vector<SysTime> lineFeeds;          // arrival of every LF so far
    std::string received;                    // every byte so far
    bool hungUp = false;

private:
    void sendBack(char marker)
    {
        const char back = echo == kSameMarker ? marker : echo;
        [[maybe_unused]] const ssize_t sent = ::write(m_fd, &back, 1);
    }

    int m_fd = -1;
    char m_flag = 0; // the line's "*" or "#", until its LF
};

} // namespace tocksmith::test
