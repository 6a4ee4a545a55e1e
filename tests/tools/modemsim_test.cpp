// The simulator driven over its pseudo-terminal by an independent client, as
// the program and the demo will drive it.
#include "simrig.h"
#include "timecode.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <regex>
#include <thread>

namespace tocksmith::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(ModemSim, CommandLines)
{
    struct Exchange {
        const char *send;
        const char *reply; // all that comes back; "" means nothing at all
    };
    struct Case {
        const char *name;
        QStringList args;
        std::vector<Exchange> exchanges;
    };
    const std::vector<Case> cases = {
        {"echo, then OK framed by CR LF", {}, {{"AT\r", "AT\r\r\nOK\r\n"}}},
        {"E0 stops the echo and Z brings it back",
         {},
         {{"ATE0\r", "ATE0\r\r\nOK\r\n"},
          {"AT\r", "\r\nOK\r\n"},
          {"ATZ\r", "\r\nOK\r\n"},
          {"AT&F2L0\r", "AT&F2L0\r\r\nOK\r\n"}}},
        {"echo off from the start", {"--echo", "0"}, {{"AT\r", "\r\nOK\r\n"}}},
        {"a rejected line answers ERROR, others OK",
         {"--reject", "AT&F2L0", "--reject", "ATZ"},
         {{"AT&F2L0\r", "AT&F2L0\r\r\nERROR\r\n"},
          {"AT&F\r", "AT&F\r\r\nOK\r\n"},
          {"ATZ\r", "ATZ\r\r\nERROR\r\n"}}},
        {"characters before AT are ignored",
         {"--echo", "0"},
         {{"+++at\r", "\r\nOK\r\n"}, {"HELLO\r", ""}, {"~ATH\r", "\r\nOK\r\n"}}},
        {"hang-up and back online without a call",
         {"--echo", "0"},
         {{"ATH\r", "\r\nOK\r\n"}, {"ATO\r", "\r\nNO CARRIER\r\n"}}},
        {"numeric and quiet results",
         {"--echo", "0"},
         {{"ATV0\r", "0\r"}, {"ATO\r", "3\r"}, {"ATV1Q1\r", ""}, {"ATQ0\r", "\r\nOK\r\n"}}},
        {"silent modem", {"--fault", "silent"}, {{"AT\r", ""}, {"ATE1\r", ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.start(c.args));
        for (const Exchange &e : c.exchanges) {
            rig.client.send(e.send);
            const std::string reply =
                *e.reply ? rig.client.readUntil(e.reply, 2s) : rig.client.readFor(500ms);
            EXPECT_EQ(reply, e.reply) << "after " << e.send;
        }
    }
}

TEST(ModemSim, DialResults)
{
    struct Case {
        QStringList args;
        const char *command;
        const char *result;
        bool connects;
    };
    const Case cases[] = {
        {{}, "ATDT5551234\r", "\r\nCONNECT 9600\r\n", true},
        {{"--connect", "CONNECT"}, "ATDP5551234\r", "\r\nCONNECT\r\n", true},
        {{"--connect", "CONNECT 2400"}, "ATD1-303-494-4774\r", "\r\nCONNECT 2400\r\n", true},
        {{"--service", "tf583"}, "ATDT0531512038\r", "\r\nCONNECT 1200\r\n", true},
        {{"--fault", "busy"}, "ATDT5551234\r", "\r\nBUSY\r\n", false},
        {{"--fault", "no-carrier"}, "ATDT5551234\r", "\r\nNO CARRIER\r\n", false},
        {{"--fault", "no-dialtone"}, "ATDT5551234\r", "\r\nNO DIALTONE\r\n", false},
        {{"--fault", "no-dial-tone"}, "ATDP5551234\r", "\r\nNO DIAL TONE\r\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        Rig rig;
        ASSERT_TRUE(rig.start(c.args + QStringList{"--echo", "0", "--ring", "0"}));
        rig.client.send(c.command);
        // A connection goes on with the service's output.
        EXPECT_TRUE(rig.client.readUntil(c.result, 2s).starts_with(c.result));
        if (!c.connects) {
            // Back in command mode.
            rig.client.send("AT\r");
            EXPECT_EQ(rig.client.readUntil("OK\r\n", 2s), "\r\nOK\r\n");
        }
    }
}

TEST(ModemSim, UnansweredDialWaitsUntilAKeyAbandonsIt)
{
    Rig rig;
    ASSERT_TRUE(rig.start({"--echo", "0", "--ring", "0", "--fault", "no-answer"}));
    rig.client.send("ATDT5551234\r");
    EXPECT_EQ(rig.client.readFor(1500ms), "");
    rig.client.send("x");
    EXPECT_EQ(rig.client.readUntil("NO CARRIER\r\n", 2s), "\r\nNO CARRIER\r\n");
    rig.client.send("AT\r");
    EXPECT_EQ(rig.client.readUntil("OK\r\n", 2s), "\r\nOK\r\n");
}

// The second a line names, or nothing when it does not parse.
std::optional<sys_seconds> NamedSecond(const std::string &line, bool usno)
{
    std::smatch m;
    if (!usno) {
        static const std::regex nist(
            R"(^(\d{5}) (\d\d)-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) (\d\d) ([012]) ([+-]\.\d) 045\.0 UTC\(NIST\) $)");
        if (!std::regex_match(line, m, nist))
            return std::nullopt;
        const sys_days day{year(2000 + std::stoi(m[2])) / std::stoi(m[3]) / std::stoi(m[4])};
        if (sim::ModifiedJulianDay(day) != std::stol(m[1]))
            return std::nullopt;
        return day + hours(std::stoi(m[5])) + minutes(std::stoi(m[6])) + seconds(std::stoi(m[7]));
    }
    static const std::regex usnoShape(R"(^(\d{5}) (\d{3}) (\d\d)(\d\d)(\d\d) UTC$)");
    if (!std::regex_match(line, m, usnoShape))
        return std::nullopt;
    const sys_days day = sys_days(1858y / 11 / 17) + days(std::stol(m[1]));
    const sys_days newYear{year_month_day(day).year() / 1 / 1};
    if ((day - newYear).count() + 1 != std::stoi(m[2]))
        return std::nullopt;
    return day + hours(std::stoi(m[3])) + minutes(std::stoi(m[4])) + seconds(std::stoi(m[5]));
}

// Connects, takes `count` markers and checks each closes a well-formed line
// naming the second (of the service clock) at which the marker arrived.
// Returns the marker errors in milliseconds.
std::vector<double> CheckMarkers(Rig &rig, bool usno, double offset, std::size_t count)
{
    const std::size_t first = rig.client.markers.size();
    const std::size_t streamStart = rig.client.received.size();
    EXPECT_TRUE(rig.dial());
    for (int i = 0; i < 20 && rig.client.markers.size() < first + count + (usno ? 1 : 0); ++i)
        rig.client.readFor(250ms);
    // USNO's CR LF after the last marker is wanted too.
    const std::string stream = rig.client.received.substr(streamStart);
    const std::vector<std::string> chunks = SplitAtMarkers(stream);
    EXPECT_GE(chunks.size(), count);

    std::vector<double> errors;
    std::optional<sys_seconds> previous;
    for (std::size_t i = 0; i < std::min(count, chunks.size()); ++i) {
        const std::string line = LineBefore(chunks[i]);
        const auto named = NamedSecond(line, usno);
        EXPECT_TRUE(named) << "line: \"" << line << '"';
        if (!named)
            continue;
        if (usno) {
            EXPECT_TRUE(chunks[i].ends_with(line + "\r\n"));
            if (i + 1 < chunks.size()) {
                EXPECT_TRUE(chunks[i + 1].starts_with("\r\n"));
            }
        } else {
            EXPECT_TRUE(chunks[i].ends_with("\r\n" + line));
            EXPECT_EQ(line + "*", sim::NistLine(*named));
        }
        if (previous) {
            EXPECT_EQ(*named - *previous, 1s);
        }
        previous = named;
        const auto arrival =
            rig.client.markers[first + i] + duration_cast<system_clock::duration>(duration<double>(offset));
        errors.push_back(duration<double, std::milli>(arrival - *named).count());
    }
    if (!usno) {
        EXPECT_TRUE(Contains(chunks.empty() ? std::string() : chunks.front(),
                             "\r\nNational Institute of Standards and Technology\r\n"));
    }
    return errors;
}

TEST(ModemSim, MarkersArriveAtTheSecondTheLineNames)
{
    struct Case {
        const char *service;
        double offset;
    };
    const Case cases[] = {
        {"nist", 0},
        {"nist", 2.5},
        {"usno", 0},
        // Back in 2022, fraction and all: a day number that begins with 5.
        {"usno", -126230400.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.service) + " offset " + std::to_string(c.offset));
        Rig rig;
        ASSERT_TRUE(rig.start({"--service", c.service, "--offset", QString::number(c.offset, 'f', 3),
                               "--echo", "0", "--ring", "0", "--call-length", "10"}));
        ExpectOnTime(CheckMarkers(rig, QLatin1String(c.service) == QLatin1String("usno"), c.offset, 3));
    }
}

TEST(ModemSim, EscapeAndHangUp)
{
    enum class Way { Guarded, NoSilenceBefore, NoSilenceAfter, EscapeDisabled, BackOnline };
    struct Case {
        const char *name;
        Way way;
        milliseconds quietBefore = 1200ms;
        const char *guardSetting = nullptr; // an S12 command before dialling
    };
    const Case cases[] = {
        {"guard, +++, guard: OK, then ATH", Way::Guarded},
        {"no silence before the +++", Way::NoSilenceBefore},
        {"a silence shorter than the guard before the +++", Way::NoSilenceBefore, 500ms},
        {"S12 lengthens the guard: 1.5 s of silence is too short for 3 s", Way::NoSilenceBefore, 1500ms,
         "ATS12=150\r"},
        {"S12 shortens the guard: 0.6 s of silence is enough for 0.4 s", Way::Guarded, 600ms, "ATS12=20\r"},
        {"a character within the guard after +++", Way::NoSilenceAfter},
        {"escape disabled: the hang-up gets no answer", Way::EscapeDisabled},
        {"ATO returns to the call", Way::BackOnline},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        QStringList args = {"--echo", "0", "--ring", "0", "--call-length", "20"};
        if (c.way == Way::EscapeDisabled)
            args << "--fault"
                 << "no-escape";
        ASSERT_TRUE(rig.start(args));
        if (c.guardSetting) {
            rig.client.send(c.guardSetting);
            ASSERT_EQ(rig.client.readUntil("OK\r\n", 2s), "\r\nOK\r\n");
        }
        ASSERT_TRUE(rig.dial());
        rig.quietFor(c.quietBefore);
        switch (c.way) {
        case Way::Guarded:
        case Way::BackOnline:
            rig.client.send("+++");
            ASSERT_TRUE(Contains(rig.client.readUntil("\r\nOK\r\n", 3s), "\r\nOK\r\n"));
            if (c.way == Way::BackOnline) {
                rig.client.send("ATO\r");
                EXPECT_EQ(rig.client.readUntil("CONNECT 9600\r\n", 2s), "\r\nCONNECT 9600\r\n");
                const std::size_t before = rig.client.markers.size();
                rig.client.readUntil("*", 2500ms);
                EXPECT_GT(rig.client.markers.size(), before) << "no time code after ATO";
                break;
            }
            rig.client.send("ATH\r");
            EXPECT_EQ(rig.client.readUntil("OK\r\n", 2s), "\r\nOK\r\n");
            EXPECT_FALSE(Contains(rig.client.readFor(1500ms), "*")) << "time codes after ATH";
            rig.client.send("AT\r");
            EXPECT_EQ(rig.client.readUntil("OK\r\n", 2s), "\r\nOK\r\n");
            break;
        case Way::NoSilenceBefore:
            rig.client.send(c.quietBefore == 1200ms ? "x+++" : "+++");
            // Longer than the guard after the "+++", so an escape would show.
            EXPECT_FALSE(Contains(rig.client.readFor(c.guardSetting ? 3800ms : 1800ms), "OK"));
            break;
        case Way::NoSilenceAfter:
            rig.client.send("+++");
            std::this_thread::sleep_for(300ms);
            rig.client.send("x");
            EXPECT_FALSE(Contains(rig.client.readFor(1800ms), "OK"));
            break;
        case Way::EscapeDisabled:
            rig.client.send("+++");
            EXPECT_FALSE(Contains(rig.client.readFor(1800ms), "OK"));
            rig.client.send("ATH\r");
            rig.client.readFor(500ms);
            rig.client.send("AT\r");
            EXPECT_FALSE(Contains(rig.client.readFor(1500ms), "OK"));
            break;
        }
    }
}

TEST(ModemSim, CallsEnd)
{
    enum class End { ServiceHangsUp, CarrierDrops, FarEndCloses };
    struct Case {
        const char *name;
        QStringList args;
        End end;
    };
    const Case cases[] = {
        {"the service hangs up after the call length", {"--call-length", "1.5"}, End::ServiceHangsUp},
        {"carrier dropped", {"--call-length", "30", "--fault", "drop-after=1"}, End::CarrierDrops},
        {"the far end closes the device", {"--call-length", "30"}, End::FarEndCloses},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.start(c.args + QStringList{"--echo", "0", "--ring", "0"}));
        ASSERT_TRUE(rig.dial());
        if (c.end == End::FarEndCloses) {
            rig.client.readFor(300ms);
            rig.client.close();
            std::this_thread::sleep_for(300ms);
            ASSERT_TRUE(rig.client.open(rig.sim.devicePath().toStdString()));
            rig.client.send("AT\r");
            EXPECT_EQ(rig.client.readUntil("OK\r\n", 2s), "\r\nOK\r\n");
        } else {
            EXPECT_TRUE(Contains(rig.client.readUntil("\r\nNO CARRIER\r\n", 4s), "\r\nNO CARRIER\r\n"));
            rig.client.send("AT\r");
            EXPECT_EQ(rig.client.readUntil("OK\r\n", 2s), "\r\nOK\r\n");
        }
        EXPECT_FALSE(Contains(rig.client.readFor(1500ms), "*")) << "time codes after the call";
    }
}

TEST(ModemSim, DeviceVanishesMidCall)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM2"));
    Rig rig;
    ASSERT_TRUE(rig.sim.start({"--echo", "0", "--ring", "0", "--fault", "vanish-after=1"}, link));
    ASSERT_TRUE(rig.client.open(link.toStdString()));
    ASSERT_TRUE(rig.dial());
    rig.client.readFor(4s);
    EXPECT_TRUE(rig.client.hungUp);
    EXPECT_FALSE(QFileInfo::exists(link) || QFileInfo(link).isSymLink());
    EXPECT_TRUE(rig.sim.process().waitForFinished(3000));
}

TEST(ModemSim, NoiseAroundAndInsideTheLines)
{
    Rig rig;
    ASSERT_TRUE(rig.start(
        {"--echo", "0", "--ring", "0", "--fault", "noise=junk", "--noise-rate", "1", "--seed", "7"}));
    ASSERT_TRUE(rig.dial());
    const std::size_t first = rig.client.markers.size();
    const std::size_t streamStart = rig.client.received.size();
    while (rig.client.markers.size() < first + 4 && !rig.client.hungUp
           && !rig.client.readUntil("*", 2s).empty()) {}
    const std::string stream = rig.client.received.substr(streamStart);
    const auto chunks = SplitAtMarkers(stream);
    ASSERT_GE(chunks.size(), 4u);
    int spoilt = 0;
    std::vector<double> errors;
    // The first chunk holds the banner; the lines after it are what count.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(chunks[i].find_first_of(std::string("\0\x11\x13", 3)), std::string::npos);
        EXPECT_TRUE(chunks[i].size() > 50) << "noise missing";
        if (!NamedSecond(LineBefore(chunks[i]), false))
            ++spoilt;
        const double at = duration<double>(rig.client.markers[first + i].time_since_epoch()).count();
        errors.push_back(1000 * (at - std::round(at)));
    }
    EXPECT_GT(spoilt, 0) << "no line carries noise inside";
    // Noise holds no "*": every marker is still on a whole second.
    ExpectOnTime(errors);
}

TEST(ModemSim, FloodUntilEscaped)
{
    Rig rig;
    ASSERT_TRUE(rig.start({"--echo", "0", "--ring", "0", "--fault", "flood"}));
    ASSERT_TRUE(rig.dial());
    const std::string flood = rig.client.readFor(1200ms);
    EXPECT_GT(flood.size(), 20000u);
    EXPECT_EQ(flood.find('*'), std::string::npos);
    EXPECT_TRUE(std::none_of(flood.begin(), flood.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    rig.client.send("+++");
    const std::string tail = rig.client.readUntil("\r\nOK\r\n", 4s);
    ASSERT_TRUE(Contains(tail, "\r\nOK\r\n"));
    EXPECT_EQ(rig.client.readFor(300ms), ""); // the flood stopped with the escape
}

TEST(ModemSim, AnswersOnlyAtChosenSpeeds)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--echo", "0", "--answer-speeds", "9600,2400"})) << sim.errorText().toStdString();
    const std::pair<speed_t, bool> cases[] = {{B1200, false},
                                              {B9600, true},
                                              {B2400, true},
                                              {B19200, false},
                                              {B9600, true}};
    for (const auto &[speed, answers] : cases) {
        SCOPED_TRACE(int(speed));
        PtyClient client;
        ASSERT_TRUE(client.open(sim.devicePath().toStdString(), speed));
        client.send("AT\r");
        EXPECT_EQ(client.readUntil("OK\r\n", 800ms), answers ? "\r\nOK\r\n" : "");
    }
}

TEST(ModemSim, LinkAndLog)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("COM1"));
        const QString log = dir.filePath(QStringLiteral("sim.log"));
        // A link left by an earlier run is replaced.
        ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent"), link));
        Rig rig;
        ASSERT_TRUE(rig.sim.start({"--ring", "0", "--log", log}, link)) << rig.sim.errorText().toStdString();
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), rig.sim.devicePath());
        ASSERT_TRUE(rig.client.open(link.toStdString()));
        rig.client.send("AT\r");
        EXPECT_TRUE(Contains(rig.client.readUntil("OK\r\n", 2s), "OK"));
        ASSERT_TRUE(rig.dial());
        ::kill(rig.sim.process().processId(), signal);
        EXPECT_TRUE(rig.sim.process().waitForFinished(3000));
        EXPECT_EQ(rig.sim.process().exitCode(), 0);
        EXPECT_FALSE(QFileInfo(link).isSymLink());

        const QStringList lines = rig.sim.logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        static const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .+$)");
        for (const QString &line : lines)
            EXPECT_TRUE(std::regex_match(line.toStdString(), stamped)) << line.toStdString();
        for (const char *event :
             {" command AT", " result OK", " command ATDT5551234", " result CONNECT 9600", " exit"})
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
                return l.contains(QLatin1String(event));
            })) << event;
    }

    // Anything but a link is left alone.
    QTemporaryDir dir;
    QFile taken(dir.filePath(QStringLiteral("COM1")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    SimProcess sim;
    EXPECT_FALSE(sim.start({}, taken.fileName()));
    EXPECT_TRUE(QFileInfo(taken.fileName()).isFile());
}

// --- The telephone line and NIST's loop-back calibration --------------------

struct NistMark {
    char marker;
    double advanceMs;
    sys_seconds named;
    double errorMs; // arrival, on the service's clock, minus the named second
};

// Dials and takes `count` NIST lines with their markers, "*" or "#".
std::vector<NistMark> CollectNist(Rig &rig, double offset, std::size_t count)
{
    const std::size_t first = rig.client.onTimeMarkers.size();
    const std::size_t streamStart = rig.client.received.size();
    EXPECT_TRUE(rig.dial());
    for (int i = 0; i < 40 && rig.client.onTimeMarkers.size() < first + count; ++i)
        rig.client.readFor(250ms);
    const std::string stream = rig.client.received.substr(streamStart);
    static const std::regex nist(
        R"(^(\d{5}) (\d\d)-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) (\d\d) ([012]) ([+-]\.\d) (\d{3}\.\d) UTC\(NIST\) $)");
    std::vector<NistMark> marks;
    std::size_t from = 0;
    for (std::size_t i = first; i < rig.client.onTimeMarkers.size() && marks.size() < count; ++i) {
        const std::size_t at = stream.find_first_of("*#", from);
        if (at == std::string::npos)
            break;
        const std::string line = LineBefore(stream.substr(from, at - from));
        from = at + 1;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, nist)) << "line: \"" << line << '"';
        if (m.empty())
            continue;
        const sys_days day{year(2000 + std::stoi(m[2])) / std::stoi(m[3]) / std::stoi(m[4])};
        const sys_seconds named =
            day + hours(std::stoi(m[5])) + minutes(std::stoi(m[6])) + seconds(std::stoi(m[7]));
        const auto &otm = rig.client.onTimeMarkers[i];
        EXPECT_EQ(otm.marker, stream[at]);
        const auto arrival = otm.arrival + duration_cast<system_clock::duration>(duration<double>(offset));
        marks.push_back(
            {stream[at], std::stod(m[11]), named, duration<double, std::milli>(arrival - named).count()});
    }
    EXPECT_EQ(marks.size(), count);
    for (std::size_t i = 1; i < marks.size(); ++i)
        EXPECT_EQ(marks[i].named - marks[i - 1].named, 1s);
    return marks;
}

std::string Describe(const std::vector<NistMark> &marks)
{
    std::string text;
    char item[64];
    for (const NistMark &m : marks) {
        std::snprintf(item, sizeof item, "%c %05.1f %+.2f ms; ", m.marker, m.advanceMs, m.errorMs);
        text += item;
    }
    return text;
}

// The best of a few markers shows whether the aim is right, whatever the
// load on the machine; every marker must at least belong to its second.
void ExpectArrivals(const std::vector<NistMark> &marks, double expectedMs, double toleranceMs)
{
    ASSERT_FALSE(marks.empty());
    double best = 1e9;
    for (const NistMark &m : marks) {
        best = std::min(best, std::abs(m.errorMs - expectedMs));
        EXPECT_LT(std::abs(m.errorMs), 250.0) << Describe(marks);
    }
    EXPECT_LE(best, toleranceMs) << "expected " << expectedMs << " ms: " << Describe(marks);
}

TEST(ModemSim, UncalibratedMarkersArriveLateByTheLineDelayLessFortyFive)
{
    constexpr double kDelay = 100;
    constexpr double kJitter = 2;
    struct Case {
        const char *name;
        QStringList args;
        char echo;
    };
    const Case cases[] = {
        {"the caller does not echo", {}, 0},
        {"the modem swallows the echoes", {"--no-echo-loop"}, PtyClient::kSameMarker},
        {"garbled echoes", {}, 'x'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.start(c.args
                              + QStringList{"--line-delay", QString::number(kDelay), "--jitter",
                                            QString::number(kJitter), "--echo", "0", "--ring", "0"}));
        rig.client.echo = c.echo;
        // Three echoes would turn the fourth marker.
        const std::vector<NistMark> marks = CollectNist(rig, 0, 4);
        for (const NistMark &m : marks) {
            EXPECT_EQ(m.marker, '*') << Describe(marks);
            EXPECT_EQ(m.advanceMs, 45.0) << Describe(marks);
        }
        ExpectArrivals(marks, kDelay - 45, kJitter + 5);
    }
}

TEST(ModemSim, EchoedMarkersCalibrateTheLine)
{
    constexpr double kDelay = 80;
    constexpr double kJitter = 3;
    constexpr double kOffset = 2.5;
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    Rig rig;
    ASSERT_TRUE(
        rig.start({"--line-delay", QString::number(kDelay), "--jitter", QString::number(kJitter), "--offset",
                   QString::number(kOffset), "--seed", "5", "--echo", "0", "--ring", "0", "--log", log}));
    rig.client.echo = PtyClient::kSameMarker;
    const std::vector<NistMark> marks = CollectNist(rig, kOffset, 7);
    ASSERT_EQ(marks.size(), 7u);

    const std::vector<NistMark> before(marks.begin(), marks.begin() + 3);
    const std::vector<NistMark> after(marks.begin() + 3, marks.end());
    for (const NistMark &m : before) {
        EXPECT_EQ(m.marker, '*') << Describe(marks);
        EXPECT_EQ(m.advanceMs, 45.0) << Describe(marks);
    }
    ExpectArrivals(before, kDelay - 45, kJitter + 5);
    // Half a round trip: never less than the line allows (each way at least
    // the delay less the jitter), whatever the load; a busy machine only
    // lengthens our turnaround, and so the round trip. The best of them is
    // the line delay, give or take the jitter of both ways and half our own
    // turnaround.
    double bestAdvance = 1e9;
    for (const NistMark &m : after) {
        EXPECT_EQ(m.marker, '#') << Describe(marks);
        EXPECT_GE(m.advanceMs, kDelay - kJitter) << Describe(marks);
        bestAdvance = std::min(bestAdvance, std::abs(m.advanceMs - kDelay));
    }
    EXPECT_LE(bestAdvance, kJitter + 4) << Describe(marks);
    ExpectArrivals(after, 0, 2 + kJitter);

    // The log's truth for each calibrated marker: the same second, marker and
    // advance, and an arrival that agrees with what we saw.
    const std::string text = rig.sim.logText().toStdString();
    static const std::regex entry(R"(marker ([*#]) for (\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) )"
                                  R"(arrived ([+-]\d+\.\d{3}) ms, advance (\d{3}\.\d) ms)");
    double closest = 1e9;
    int found = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator();
         ++it) {
        const std::smatch &m = *it;
        const sys_seconds named = sys_days(year(std::stoi(m[2])) / std::stoi(m[3]) / std::stoi(m[4]))
            + hours(std::stoi(m[5])) + minutes(std::stoi(m[6])) + seconds(std::stoi(m[7]));
        for (const NistMark &seen : after) {
            if (seen.named != named)
                continue;
            ++found;
            EXPECT_EQ(m.str(1), "#");
            EXPECT_EQ(std::stod(m[9]), seen.advanceMs);
            closest = std::min(closest, std::abs(std::stod(m[8]) - seen.errorMs));
        }
    }
    EXPECT_EQ(found, int(after.size())) << text;
    EXPECT_LT(closest, 2.0) << text;
}

} // namespace
} // namespace tocksmith::test
