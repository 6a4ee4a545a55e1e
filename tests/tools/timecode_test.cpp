#include "options.h"
#include "timecode.h"

#include <gtest/gtest.h>

namespace tocksmith::sim {
namespace {

using namespace std::chrono;

sys_seconds At(year_month_day date, int h, int m, int s)
{
    return sys_days(date) + hours(h) + minutes(m) + seconds(s);
}

TEST(TimeCode, LinesOfBothServices)
{
    struct Case {
        sys_seconds at;
        const char *nist;
        const char *usno;
    };
    const Case cases[] = {
        {At(2026y / 12 / 15, 17, 4, 9), "61389 26-12-15 17:04:09 00 0 +.1 045.0 UTC(NIST) *",
         "61389 349 170409 UTC"},
        {At(1995y / 11 / 9, 2, 30, 0), "50030 95-11-09 02:30:00 00 0 +.1 045.0 UTC(NIST) *",
         "50030 313 023000 UTC"},
        {At(2000y / 1 / 1, 0, 0, 0), "51544 00-01-01 00:00:00 00 0 +.1 045.0 UTC(NIST) *",
         "51544 001 000000 UTC"},
        {At(2024y / 12 / 31, 23, 59, 59), "60675 24-12-31 23:59:59 00 0 +.1 045.0 UTC(NIST) *",
         "60675 366 235959 UTC"},
        {At(2026y / 7 / 4, 12, 0, 0), "61225 26-07-04 12:00:00 50 0 +.1 045.0 UTC(NIST) *",
         "61225 185 120000 UTC"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NistLine(c.at), c.nist);
        EXPECT_EQ(NistLine(c.at).size(), 50u);
        EXPECT_EQ(UsnoLine(c.at), c.usno);
    }

    // A calibrated line shows its advance in force and "#".
    const sys_seconds at = At(2026y / 12 / 15, 17, 4, 9);
    EXPECT_EQ(NistLine(at, microseconds(37600), '#'), "61389 26-12-15 17:04:09 00 0 +.1 037.6 UTC(NIST) #");
    EXPECT_EQ(NistLine(at, microseconds(4000), '#'), "61389 26-12-15 17:04:09 00 0 +.1 004.0 UTC(NIST) #");
    EXPECT_EQ(NistLine(at, milliseconds(150), '*').size(), 50u);
}

TEST(TimeCode, ModifiedJulianDays)
{
    EXPECT_EQ(ModifiedJulianDay(1858y / 11 / 17), 0);
    EXPECT_EQ(ModifiedJulianDay(1996y / 1 / 1), 50083);
    EXPECT_EQ(ModifiedJulianDay(2023y / 2 / 25), 60000);
}

TEST(TimeCode, DaylightCodeCountsDownInTheMonthsOfChange)
{
    // 2026: daylight time from Sunday 8 March to Sunday 1 November.
    const std::pair<year_month_day, int> cases[] = {
        {2026y / 1 / 20, 0},
        {2026y / 3 / 1, 58},
        {2026y / 3 / 7, 52},
        {2026y / 3 / 8, 51},
        {2026y / 3 / 9, 50},
        {2026y / 3 / 31, 50},
        {2026y / 7 / 1, 50},
        {2026y / 10 / 31, 50},
        {2026y / 11 / 1, 1},
        {2026y / 11 / 2, 0},
        {2026y / 12 / 15, 0},
        // 2025: 9 March and 2 November.
        {2025y / 3 / 2, 58},
        {2025y / 11 / 1, 2},
        {2025y / 11 / 2, 1},
    };
    for (const auto &[date, code] : cases)
        EXPECT_EQ(UsDaylightCode(date), code)
            << int(date.year()) << '-' << unsigned(date.month()) << '-' << unsigned(date.day());
}

TEST(TimeCode, ALeapSecondEndsItsMonthWithSixtyOneSeconds)
{
    // The leap second at the end of 2016 on a service clock that has no
    // 23:59:60: the second that starts 2017 on that clock is the leap second,
    // and from then on each second names the one before it.
    const LeapSchedule leap = LeapSchedule::EndOfMonthOf(At(2016y / 12 / 20, 8, 0, 0));
    const sys_seconds end = At(2017y / 1 / 1, 0, 0, 0);
    ASSERT_EQ(leap.leapSecondAt(), end);
    struct Case {
        sys_seconds serviceSecond;
        const char *nist;
        const char *usno;
    };
    // clang-format off
    const Case cases[] = {
        {At(2016y / 11 / 30, 23, 59, 59), "57722 16-11-30 23:59:59 00 0 +.1 045.0 UTC(NIST) *", "57722 335 235959 UTC"},
        {At(2016y / 12 / 1, 0, 0, 0), "57723 16-12-01 00:00:00 00 1 +.1 045.0 UTC(NIST) *", "57723 336 000000 UTC"},
        {end - 2s, "57753 16-12-31 23:59:58 00 1 +.1 045.0 UTC(NIST) *", "57753 366 235958 UTC"},
        {end - 1s, "57753 16-12-31 23:59:59 00 1 +.1 045.0 UTC(NIST) *", "57753 366 235959 UTC"},
        {end,      "57753 16-12-31 23:59:60 00 1 +.1 045.0 UTC(NIST) *", "57753 366 235960 UTC"},
        {end + 1s, "57754 17-01-01 00:00:00 00 0 +.1 045.0 UTC(NIST) *", "57754 001 000000 UTC"},
        {end + 2s, "57754 17-01-01 00:00:01 00 0 +.1 045.0 UTC(NIST) *", "57754 001 000001 UTC"},
        {end + days(40), "57793 17-02-09 23:59:59 00 0 +.1 045.0 UTC(NIST) *", "57793 040 235959 UTC"},
    };
    // clang-format on
    for (const Case &c : cases) {
        const LineSecond named = leap.named(c.serviceSecond);
        EXPECT_EQ(NistLine(named), c.nist);
        EXPECT_EQ(NistLine(named).size(), 50u);
        EXPECT_EQ(UsnoLine(named), c.usno);
    }
    EXPECT_EQ(CivilText(leap.named(end)), "2016-12-31 23:59:60");
    EXPECT_EQ(CivilText(leap.named(end + 1s)), "2017-01-01 00:00:00");

    // Without a leap second the same seconds name themselves, flag 0.
    const LeapSchedule none;
    EXPECT_FALSE(none.leapSecondAt());
    EXPECT_EQ(NistLine(none.named(end - 1s)), "57753 16-12-31 23:59:59 00 0 +.1 045.0 UTC(NIST) *");
    EXPECT_EQ(NistLine(none.named(end)), "57754 17-01-01 00:00:00 00 0 +.1 045.0 UTC(NIST) *");

    // Mid-year: the end of June, from the month's first second.
    const LeapSchedule june = LeapSchedule::EndOfMonthOf(At(2015y / 6 / 1, 0, 0, 0));
    EXPECT_EQ(NistLine(june.named(At(2015y / 7 / 1, 0, 0, 0))),
              "57203 15-06-30 23:59:60 50 1 +.1 045.0 UTC(NIST) *");
}

TEST(TimeCode, BannerHoldsNoMarker)
{
    for (const std::string &line : NistBanner())
        EXPECT_EQ(line.find('*'), std::string::npos) << line;
}

TEST(SimOptions, CommandLines)
{
    std::string error;
    const auto options =
        ParseOptions({"--service", "usno", "--offset=-3.25", "--ring", "0", "--connect", "CONNECT",
                      "--reject", "AT&F2L0", "--reject", "ATZ", "--fault", "busy", "--fault",
                      "drop-after=2.5", "--answer-speeds", "9600,2400", "--echo", "0"},
                     error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->service, Service::Usno);
    EXPECT_DOUBLE_EQ(options->offsetSeconds, -3.25);
    EXPECT_DOUBLE_EQ(options->ringSeconds, 0);
    EXPECT_EQ(options->connectText, "CONNECT");
    EXPECT_EQ(options->rejected, (std::vector<std::string>{"AT&F2L0", "ATZ"}));
    EXPECT_EQ(options->faults.dial, Faults::Dial::Busy);
    EXPECT_EQ(options->faults.dropAfter, 2.5);
    EXPECT_EQ(options->answerSpeeds, (std::set<int>{2400, 9600}));
    EXPECT_FALSE(options->echo);
    EXPECT_EQ(options->effectiveLineDelayMs(), 0); // USNO's marker leaves on the second
    EXPECT_TRUE(options->echoLoop);

    const auto line = ParseOptions({"--line-delay", "150", "--jitter=3", "--no-echo-loop"}, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->effectiveLineDelayMs(), 150);
    EXPECT_EQ(line->jitterMs, 3);
    EXPECT_FALSE(line->echoLoop);
    // Without a line delay NIST's 45 ms advance is the line's delay.
    EXPECT_EQ(ParseOptions({}, error)->effectiveLineDelayMs(), 45);

    // The characters take their time at the speed CONNECT names, unless told
    // not to; "CONNECT" alone is 300 bit/s.
    EXPECT_TRUE(ParseOptions({}, error)->pacing);
    EXPECT_FALSE(ParseOptions({"--pacing", "off"}, error)->pacing);
    const std::vector<std::pair<std::vector<std::string>, int>> speeds = {
        {{}, 9600},
        {{"--service", "tf583"}, 1200},
        {{"--connect", "CONNECT 1200/REL"}, 1200},
        {{"--connect", "CONNECT"}, 300},
    };
    for (const auto &[args, speed] : speeds)
        EXPECT_EQ(ParseOptions(args, error)->lineBitRate(), speed) << speed;

    // INRIM's generator: its own line and its 70 ms, only for TF.583.
    const auto inrim = ParseOptions({"--service", "tf583", "--tf583-variant", "inrim"}, error);
    ASSERT_TRUE(inrim) << error;
    EXPECT_EQ(inrim->tf583Variant, Tf583Variant::Inrim);
    EXPECT_EQ(inrim->effectiveLineDelayMs(), 70);
    EXPECT_EQ(ParseOptions({"--service", "tf583"}, error)->tf583Variant, Tf583Variant::Ptb);

    const std::vector<std::vector<std::string>> refused = {
        {"--service", "gps"},
        {"--offset", "soon"},
        {"--ring", "-1"},
        {"--fault", "fire"},
        {"--fault", "drop-after=x"},
        {"--answer-speeds", "9600,"},
        {"--echo", "2"},
        {"--call-length"},
        {"--colour", "red"},
        {"--line-delay", "401"},
        {"--line-delay", "-1"},
        {"--line-delay", "2", "--jitter", "3"},
        {"--jitter", "3", "--service", "usno"}, // no delay to jitter around
        {"--line-delay", "200", "--jitter", "51"},
        {"--no-echo-loop=1"},
        {"--pacing", "maybe"},
        {"--tf583-variant", "inrim"}, // NIST has no such generator
        {"--service", "tf583", "--tf583-variant", "roa"},
    };
    for (const auto &args : refused) {
        error.clear();
        EXPECT_FALSE(ParseOptions(args, error)) << args.front();
        EXPECT_FALSE(error.empty()) << args.front();
    }
}

TEST(SimOptions, NoiseAndLeapSecond)
{
    std::string error;
    const std::set<NoiseKind> all = {NoiseKind::Junk, NoiseKind::MarkerJunk, NoiseKind::StrayMarker,
                                     NoiseKind::LostLineEnd, NoiseKind::LostMarker};
    const auto plain = ParseOptions({"--fault", "noise"}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->faults.noise.kinds, all);
    EXPECT_EQ(plain->faults.noise.rate, kDefaultNoiseRate);
    EXPECT_FALSE(plain->leapSecond);

    const auto chosen = ParseOptions({"--fault", "noise=lost-marker,stray-marker", "--fault=noise=junk",
                                      "--noise-rate", "0.5", "--leap-second"},
                                     error);
    ASSERT_TRUE(chosen) << error;
    EXPECT_EQ(chosen->faults.noise.kinds,
              (std::set<NoiseKind>{NoiseKind::LostMarker, NoiseKind::StrayMarker, NoiseKind::Junk}));
    EXPECT_EQ(chosen->faults.noise.rate, 0.5);
    EXPECT_TRUE(chosen->leapSecond);
    EXPECT_FALSE(ParseOptions({}, error)->faults.noise.on());

    const std::vector<std::vector<std::string>> refused = {
        {"--fault", "noise=static"},
        {"--fault", "noise="},
        {"--fault", "noise=junk,"},
        {"--fault", "noise", "--noise-rate", "1.5"},
        {"--fault", "noise", "--noise-rate", "-0.1"},
        {"--noise-rate", "0.5"}, // no noise to rate
        {"--leap-second=1"},
    };
    for (const auto &args : refused) {
        error.clear();
        EXPECT_FALSE(ParseOptions(args, error)) << args.back();
        EXPECT_FALSE(error.empty()) << args.back();
    }
}

// The kinds that leave lines well-shaped come only by name, beside plain
// noise, and any kind may have a rate of its own.
TEST(SimOptions, WellShapedNoiseAndRatesOfItsOwn)
{
    std::string error;
    const auto mixed =
        ParseOptions({"--fault", "noise", "--fault", "noise=shifted-seconds,resent-late", "--noise-rate",
                      "0.05", "--noise-rate", "shifted-seconds=0.5", "--noise-rate=junk=0"},
                     error);
    ASSERT_TRUE(mixed) << error;
    EXPECT_EQ(mixed->faults.noise.kinds,
              (std::set<NoiseKind>{NoiseKind::Junk, NoiseKind::MarkerJunk, NoiseKind::StrayMarker,
                                   NoiseKind::LostLineEnd, NoiseKind::LostMarker, NoiseKind::ShiftedSeconds,
                                   NoiseKind::ResentLate}));
    EXPECT_EQ(mixed->faults.noise.rateOf(NoiseKind::ShiftedSeconds), 0.5);
    EXPECT_EQ(mixed->faults.noise.rateOf(NoiseKind::Junk), 0.0);
    EXPECT_EQ(mixed->faults.noise.rateOf(NoiseKind::ResentLate), 0.05);

    const auto each = ParseOptions({"--fault", "noise=digit,duplicate"}, error);
    ASSERT_TRUE(each) << error;
    EXPECT_EQ(each->faults.noise.kinds, (std::set<NoiseKind>{NoiseKind::Digit, NoiseKind::Duplicate}));
    EXPECT_EQ(each->faults.noise.rateOf(NoiseKind::Digit), kDefaultNoiseRate);

    const std::vector<std::vector<std::string>> refused = {
        {"--fault", "noise", "--noise-rate", "digit=0.5"}, // digit is not chosen
        {"--fault", "noise=digit", "--noise-rate", "digit=1.5"},
        {"--fault", "noise=digit", "--noise-rate", "digit="},
        {"--fault", "noise=digit", "--noise-rate", "static=0.5"},
        {"--fault", "noise=digit", "--noise-rate", "=0.5"},
        {"--noise-rate", "digit=0.5"},
    };
    for (const auto &args : refused) {
        error.clear();
        EXPECT_FALSE(ParseOptions(args, error)) << args.back();
        EXPECT_FALSE(error.empty()) << args.back();
    }
}

TEST(SimOptions, EachServiceHasItsOwnCallUnlessTold)
{
    struct Case {
        std::vector<std::string> args;
        Service service;
        double lineDelayMs;
        const char *connect;
        double callSeconds;
        bool echoMeasures;
    };
    // clang-format off
    const Case cases[] = {
        {{}, Service::Nist, 45, "CONNECT 9600", 45, true},
        {{"--service", "usno"}, Service::Usno, 0, "CONNECT 9600", 45, true},
        {{"--service", "tf583"}, Service::Tf583, 50, "CONNECT 1200", 120, true},
        {{"--service", "tf583", "--tf583-echo", "measure"}, Service::Tf583, 50, "CONNECT 1200", 120, true},
        {{"--tf583-echo=never", "--service=tf583"}, Service::Tf583, 50, "CONNECT 1200", 120, false},
        {{"--service", "tf583", "--connect", "CONNECT 2400", "--call-length", "30", "--line-delay", "90"},
         Service::Tf583, 90, "CONNECT 2400", 30, true},
        {{"--service", "nist", "--call-length", "0"}, Service::Nist, 45, "CONNECT 9600", 0, true},
    };
    // clang-format on
    for (const Case &c : cases) {
        std::string error;
        const auto options = ParseOptions(c.args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->service, c.service);
        EXPECT_EQ(options->effectiveLineDelayMs(), c.lineDelayMs);
        EXPECT_EQ(options->effectiveConnectText(), c.connect);
        EXPECT_EQ(options->effectiveCallSeconds(), c.callSeconds);
        EXPECT_EQ(options->echoMeasures, c.echoMeasures);
    }

    const std::vector<std::vector<std::string>> refused = {
        {"--service", "ptb"},
        {"--service", "TF583"},
        {"--tf583-echo", "never"}, // NIST always measures
        {"--service", "usno", "--tf583-echo", "measure"},
        {"--service", "tf583", "--tf583-echo", "sometimes"},
        {"--service", "tf583", "--tf583-echo"},
    };
    for (const auto &args : refused) {
        std::string error;
        EXPECT_FALSE(ParseOptions(args, error)) << args.back();
        EXPECT_FALSE(error.empty()) << args.back();
    }
}

} // namespace
} // namespace tocksmith::sim
