// What the simulator's pseudo-terminal tests share: a running simulator with
// a client on its device, several of them read at once, and the readings of
// the stream a client got and of the simulator's log.
#pragma once

#include "ptyclient.h"
#include "simprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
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

using Rigs = std::vector<std::unique_ptr<Rig>>;

// Starts one simulator per argument list, dials each, and reads every
// client for the time, each on its own thread so that the seconds they need
// pass only once. echo: what each client sends back (PtyClient::echo),
// at the marker or, with echoAtLineFeed, at the LF after it.
inline Rigs DialAndRead(const std::vector<QStringList> &argumentLists, std::chrono::milliseconds time,
                        char echo = 0, bool echoAtLineFeed = false)
{
    Rigs rigs;
    for (const QStringList &args : argumentLists) {
        rigs.push_back(std::make_unique<Rig>());
        Rig &rig = *rigs.back();
        rig.client.echo = echo;
        rig.client.echoAtLineFeed = echoAtLineFeed;
        EXPECT_TRUE(rig.start(args + QStringList{"--echo", "0", "--ring", "0", "--call-length", "20"}));
        EXPECT_TRUE(rig.dial());
    }
    std::vector<std::thread> readers;
    for (auto &rig : rigs)
        readers.emplace_back([&client = rig->client, time] { client.readFor(time); });
    for (std::thread &reader : readers)
        reader.join();
    return rigs;
}

// One "time code for ..." entry of the simulator's log.
struct TimeCodeEntry {
    std::string named; // "2026-12-16 07:30:01"
    std::string noise; // "clean", "junk", "junk+lost-marker"
    std::string text;  // what went ahead of the marker, as the log shows it
};

inline std::vector<TimeCodeEntry> TimeCodes(const std::string &log)
{
    static const std::regex entry(R"(time code for (\S+ \S+) (\S+): (.*))");
    std::vector<TimeCodeEntry> entries;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it)
        entries.push_back({(*it)[1], (*it)[2], (*it)[3]});
    return entries;
}

inline std::size_t Occurrences(const std::string &text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The pieces of a stream between CR and LF characters.
inline std::vector<std::string> Pieces(const std::string &stream)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from <= stream.size()) {
        const std::size_t end = std::min(stream.find_first_of("\r\n", from), stream.size());
        if (end > from)
            pieces.push_back(stream.substr(from, end - from));
        from = end + 1;
    }
    return pieces;
}

inline std::string WithoutDigits(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }, '9');
    return text;
}

} // namespace tocksmith::test
