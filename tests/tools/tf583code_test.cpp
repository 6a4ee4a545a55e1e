// The TF.583 line the simulator sends, field by field, for the seconds where
// a line maker goes wrong: the changes of zone and the hour repeated between
// them, a year end whose local date is already the next year's, and a leap
// second that falls in the first hour of a local day. Each expected line is
// spelt out in its fields, so that a wrong column shows as a wrong field.
#include "tf583code.h"

#include <gtest/gtest.h>

namespace tocksmith::sim {
namespace {

using namespace std::chrono;

sys_seconds UtcAt(year_month_day date, int h, int m, int s)
{
    return sys_days(date) + hours(h) + minutes(m) + seconds(s);
}

constexpr const char *kBlank = "              ";

TEST(Tf583Code, LinesAroundTheChangesOfZoneAndTheYearEnd)
{
    struct Case {
        const char *name;
        sys_seconds utc;
        milliseconds delay;
        char flag;
        std::string line;
    };
    // Fields: local date and time, zone, ISO weekday, week, day of the year,
    // next change, UTC, MJD, DUT1, leap second, delay, fragment, flag.
    // clang-format off
    const Case cases[] = {
        {"the facts file's winter example (DUT1 +0.1 here)", UtcAt(1995y / 1 / 23, 19, 58, 51), 50ms, '*',
         std::string("1995-01-23 20:58:51 MEZ  ") + "1" "04" "023" "032602" "199501231958" "49740" "+1" "000" "050" "0" + kBlank + "*"},
        {"summer, delay measured", UtcAt(2026y / 7 / 4, 12, 0, 7), 37ms, '#',
         std::string("2026-07-04 14:00:07 MESZ ") + "6" "27" "185" "102503" "202607041200" "61225" "+1" "000" "037" "1" "TOCKSMITH MODE" "#"},
        {"the last winter second before spring", UtcAt(2026y / 3 / 29, 0, 59, 59), 50ms, '*',
         std::string("2026-03-29 01:59:59 MEZ  ") + "7" "13" "088" "032902" "202603290059" "61128" "+1" "000" "050" "3" "NO REAL TIME! " "*"},
        {"spring: 02:00 MEZ is 03:00 MESZ", UtcAt(2026y / 3 / 29, 1, 0, 0), 50ms, '*',
         std::string("2026-03-29 03:00:00 MESZ ") + "7" "13" "088" "102503" "202603290100" "61128" "+1" "000" "050" "0" + kBlank + "*"},
        {"autumn, before the repeated hour", UtcAt(2026y / 10 / 24, 23, 59, 59), 50ms, '*',
         std::string("2026-10-25 01:59:59 MESZ ") + "7" "43" "298" "102503" "202610242359" "61337" "+1" "000" "050" "3" "NO REAL TIME! " "*"},
        {"first pass of 02h: A", UtcAt(2026y / 10 / 25, 0, 0, 0), 50ms, '*',
         std::string("2026-10-25 02A00:00 MESZ ") + "7" "43" "298" "102503" "202610250000" "61338" "+1" "000" "050" "0" + kBlank + "*"},
        {"last second of the first pass", UtcAt(2026y / 10 / 25, 0, 59, 59), 50ms, '*',
         std::string("2026-10-25 02A59:59 MESZ ") + "7" "43" "298" "102503" "202610250059" "61338" "+1" "000" "050" "3" "NO REAL TIME! " "*"},
        {"second pass of 02h: B, winter time", UtcAt(2026y / 10 / 25, 1, 0, 0), 50ms, '*',
         std::string("2026-10-25 02B00:00 MEZ  ") + "7" "43" "298" "032802" "202610250100" "61338" "+1" "000" "050" "0" + kBlank + "*"},
        {"last second of the second pass", UtcAt(2026y / 10 / 25, 1, 59, 59), 50ms, '*',
         std::string("2026-10-25 02B59:59 MEZ  ") + "7" "43" "298" "032802" "202610250159" "61338" "+1" "000" "050" "3" "NO REAL TIME! " "*"},
        {"after the repeated hour", UtcAt(2026y / 10 / 25, 2, 0, 8), 50ms, '*',
         std::string("2026-10-25 03:00:08 MEZ  ") + "7" "43" "298" "032802" "202610250200" "61338" "+1" "000" "050" "2" "M SIMULATOR - " "*"},
        {"the local year's last second", UtcAt(2026y / 12 / 31, 22, 59, 59), 50ms, '*',
         std::string("2026-12-31 23:59:59 MEZ  ") + "4" "53" "365" "032802" "202612312259" "61405" "+1" "000" "050" "3" "NO REAL TIME! " "*"},
        {"local new year, still 2026 in UTC and in ISO weeks", UtcAt(2026y / 12 / 31, 23, 0, 0), 50ms, '*',
         std::string("2027-01-01 00:00:00 MEZ  ") + "5" "53" "001" "032802" "202612312300" "61405" "+1" "000" "050" "0" + kBlank + "*"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = Tf583Line(LineSecond{c.utc}, c.delay, c.flag);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.size(), kTf583LineLength);
    }
}

TEST(Tf583Code, ALeapSecondIsTheSixtiethSecondOfItsLocalMinute)
{
    const LeapSchedule december = LeapSchedule::EndOfMonthOf(UtcAt(2016y / 12 / 20, 8, 0, 0));
    const sys_seconds end = sys_days(2017y / 1 / 1);
    struct Case {
        const char *name;
        LineSecond named;
        std::string line;
    };
    // clang-format off
    const Case cases[] = {
        {"local December, UTC still November: no announcement", december.named(UtcAt(2016y / 11 / 30, 23, 59, 59)),
         std::string("2016-12-01 00:59:59 MEZ  ") + "4" "48" "336" "032602" "201611302359" "57722" "+1" "000" "050" "3" "NO REAL TIME! " "*"},
        {"the month's first UTC second announces it", december.named(UtcAt(2016y / 12 / 1, 0, 0, 0)),
         std::string("2016-12-01 01:00:00 MEZ  ") + "4" "48" "336" "032602" "201612010000" "57723" "+1" "+12" "050" "0" + kBlank + "*"},
        {"23:59:59 UTC", december.named(end - 1s),
         std::string("2017-01-01 00:59:59 MEZ  ") + "7" "52" "001" "032602" "201612312359" "57753" "+1" "+12" "050" "3" "NO REAL TIME! " "*"},
        {"23:59:60 UTC is 00:59:60 MEZ", december.named(end),
         std::string("2017-01-01 00:59:60 MEZ  ") + "7" "52" "001" "032602" "201612312359" "57753" "+1" "+12" "050" "0" + kBlank + "*"},
        {"after it, no announcement", december.named(end + 1s),
         std::string("2017-01-01 01:00:00 MEZ  ") + "7" "52" "001" "032602" "201701010000" "57754" "+1" "000" "050" "0" + kBlank + "*"},
        {"in summer, 01:59:60 MESZ", LeapSchedule::EndOfMonthOf(UtcAt(2015y / 6 / 1, 0, 0, 0)).named(sys_days(2015y / 7 / 1)),
         std::string("2015-07-01 01:59:60 MESZ ") + "3" "27" "182" "102503" "201506302359" "57203" "+1" "+06" "050" "0" + kBlank + "*"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = Tf583Line(c.named);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.size(), kTf583LineLength);
    }
}

// INRIM's variant: its documented line (but for DUT1, which the simulator
// keeps at +0.1 s), in summer too, and a leap second announced as PTB's is.
TEST(Tf583Code, InrimsLineIsTheOneItDocuments)
{
    const LeapSchedule june = LeapSchedule::EndOfMonthOf(UtcAt(2015y / 6 / 1, 0, 0, 0));
    struct Case {
        const char *name;
        LineSecond named;
        std::string line;
    };
    // clang-format off
    const Case cases[] = {
        {"INRIM's own example", LineSecond{UtcAt(1996y / 1 / 8, 11, 43, 0)},
         std::string("1996-01-08 12:43:00 CET  ") + "1" "02" "008" "033102" "199601081143" "50090" "+1" "+00" "070" " " "CTD IEN TORINO" "*"},
        {"summer", LineSecond{UtcAt(2026y / 7 / 4, 12, 0, 7)},
         std::string("2026-07-04 14:00:07 CEST ") + "6" "27" "185" "102503" "202607041200" "61225" "+1" "+00" "070" " " "CTD IEN TORINO" "*"},
        {"a leap second announced", june.named(UtcAt(2015y / 6 / 30, 23, 59, 59)),
         std::string("2015-07-01 01:59:59 CEST ") + "3" "27" "182" "102503" "201506302359" "57203" "+1" "+06" "070" " " "CTD IEN TORINO" "*"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = Tf583Line(c.named, kInrimAssumedDelay, '*', Tf583Variant::Inrim);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.size(), kTf583LineLength);
    }
}

} // namespace
} // namespace tocksmith::sim
