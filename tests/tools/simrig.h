// What the simulator's pseudo-terminal tests share: a running simulator with
// a client on its device, and the readings of the stream a client got.
#pragma once

#include "ptyclient.h"
#include "simprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tocksmith::test {

using namespace std::chrono_literals;

struct Rig {
    SimProcess sim;
    PtyClient client;

    bool start(const QStringList &args, speed_t speed = B9600)
    {
        if (!sim.start(args)) {
            ADD_FAILURE() << sim.errorText().toStdString();
            return false;
        }
        return client.open(sim.devicePath().toStdString(), speed);
    }
    bool dial(const char *command = "ATDT5551234\r")
    {
        client.send(command);
        return client.readUntil("CONNECT", 3s).find("CONNECT") != std::string::npos;
    }
    // Reads (and drops) input for a while, then the line is quiet on our side
    // for at least the escape guard time.
    void quietFor(std::chrono::milliseconds time) { client.readFor(time); }
};

inline bool Contains(const std::string &text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// The text of the time-code line that a marker closes: the last non-empty
// line before it.
inline std::string LineBefore(const std::string &chunk)
{
    std::string line;
    std::size_t from = 0;
    while (from <= chunk.size()) {
        const std::size_t end = std::min(chunk.find_first_of("\r\n", from), chunk.size());
        if (end > from)
            line = chunk.substr(from, end - from);
        from = end + 1;
    }
    return line;
}

inline std::vector<std::string> SplitAtMarkers(const std::string &stream)
{
    std::vector<std::string> chunks;
    std::size_t from = 0;
    for (std::size_t at; (at = stream.find('*', from)) != std::string::npos; from = at + 1)
        chunks.push_back(stream.substr(from, at - from));
    return chunks;
}

inline void ExpectOnTime(const std::vector<double> &errors)
{
    ASSERT_FALSE(errors.empty());
    std::string figures;
    for (const double e : errors)
        figures += std::to_string(e) + " ";
    std::printf("marker arrival minus named second (ms): %s\n", figures.c_str());
    // Loose bounds: the machine may be busy. The best of a few markers shows
    // whether the aim is right (a missing line delay would be 45 ms out);
    // every marker must at least belong to its second.
    const auto best = std::min_element(errors.begin(), errors.end(),
                                       [](double a, double b) { return std::abs(a) < std::abs(b); });
    EXPECT_LT(std::abs(*best), 20.0) << figures;
    for (const double e : errors)
        EXPECT_LT(std::abs(e), 250.0) << figures;
}

} // namespace tocksmith::test
