// The --log file: one line per command line received and per event, each
// stamped with the system's UTC time to the millisecond, written at once so
// that a test can read it while the simulator runs.
#pragma once

#include <string>
#include <string_view>

namespace tocksmith::sim {

class SimLog {
public:
    SimLog() = default;
    ~SimLog();
    SimLog(const SimLog &) = delete;
    SimLog &operator=(const SimLog &) = delete;

    bool open(const std::string &path, std::string &error);
    void write(std::string_view event);

    // Control bytes shown as <CR>, <LF> or <xx>, so every entry stays one line.
    static std::string printable(std::string_view bytes);

private:
    int m_fd = -1;
};

} // namespace tocksmith::sim
