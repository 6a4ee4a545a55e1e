// Reading the European telephone time code (ITU-R TF.583) without a port:
// which lines are samples and what instant each names. The time comes from
// the UTC fields with the local seconds; the local fields (in the zone the
// line names), the weekday, week and day of the year, and the MJD must all
// agree with it, or the line is no sample.
#include "capture.h"
#include "decode.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tocksmith {
namespace {

QDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The line with the columns from `column` on overwritten: one field made
// to disagree with the others.
QByteArray Replaced(const char *line, int column, const char *with)
{
    QByteArray out(line);
    out.replace(column, qsizetype(std::strlen(with)), with);
    return out;
}

// The example line PTB gives for its service (winter time, DUT1 +0.4 s).
constexpr char kPtbExample[] =
    "1995-01-23 20:58:51 MEZ  10402303260219950123195849740+40000500              *";
constexpr char kSummerMeasured[] =
    "2026-07-04 14:00:07 MESZ 62718510250320260704120061225-20000371TOCKSMITH MODE#";
// The change to summer time: 02:00 MEZ becomes 03:00 MESZ.
constexpr char kLastWinterSecond[] =
    "2026-03-29 01:59:59 MEZ  71308803290220260329005961128+10000500              *";
constexpr char kFirstSummerSecond[] =
    "2026-03-29 03:00:00 MESZ 71308810250320260329010061128+10000500              *";
// The hour summer time's end repeats, read 02:30:00 twice.
constexpr char kFirstPass[] =
    "2026-10-25 02A30:00 MESZ 74329810250320261025003061338+10000500              *";
constexpr char kSecondPass[] =
    "2026-10-25 02B30:00 MEZ  74329803280220261025013061338+10000500              *";
// Local new year while UTC is still in the old one (and ISO week 53).
constexpr char kLocalNewYear[] =
    "2027-01-01 00:00:00 MEZ  55300103280220261231230061405+10000500              *";
// The leap second at the end of 2016, announced ("+12") through December.
constexpr char kBeforeLeap[] =
    "2017-01-01 00:59:59 MEZ  75200103260220161231235957753+1+120500              *";
constexpr char kLeapSecond[] =
    "2017-01-01 00:59:60 MEZ  75200103260220161231235957753+1+120500              *";
constexpr char kAfterLeap[] =
    "2017-01-01 01:00:00 MEZ  75200103260220170101000057754+10000500              *";
constexpr char kJuneLeapSecond[] =
    "2015-07-01 01:59:60 MESZ 32718210250320150630235957203+1+060500              *";
// An announcement ahead of its month counts for nothing yet.
constexpr char kAnnouncedEarly[] =
    "2016-11-15 12:00:00 MEZ  24632003260220161115110057707+1+120500              *";
constexpr char kDeletionAnnounced[] =
    "2017-01-01 00:59:58 MEZ  75200103260220161231235957753+1-120500              *";
// The line INRIM documents for its generator: zone CET, "+00" for no leap
// second, a blank for the fragment's number, 70 ms assumed.
constexpr char kInrimExample[] =
    "1996-01-08 12:43:00 CET  10200803310219960108114350090+5+00070 CTD IEN TORINO*";
constexpr char kInrimSummer[] =
    "2026-07-04 14:00:07 CEST 62718510250320260704120061225+1+00070 CTD IEN TORINO*";
// Other generators' zones, UTC+0 to UTC+3, one of them across the UTC day.
constexpr char kWesternWinter[] =
    "2026-12-16 07:30:07 WET  35135003290120261216073061390+10000500              *";
constexpr char kWesternSummer[] =
    "2026-07-04 13:00:07 WEST 62718510250220260704120061225+10000500              *";
constexpr char kBritishWinter[] =
    "2026-12-16 07:30:07 GMT  35135003290120261216073061390+10000500              *";
constexpr char kBritishSummer[] =
    "2026-07-05 00:30:07 BST  72718610250220260704233061225+10000500              *";
constexpr char kEasternWinter[] =
    "2027-01-01 00:30:07 EET  55300103290320261231223061405+1-000500              *";
constexpr char kEasternSummer[] =
    "2026-07-04 15:00:07 EEST 62718510250420260704120061225+10000500              *";

struct LineCase {
    const char *name;
    QByteArray line;              // 78 characters, the flag last
    std::optional<QDateTime> utc; // nothing: the line is no sample
    bool leapSecond = false;
    int leap = 0;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class Tf583Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Tf583Lines, NameTheirUtcInstantOrAreNoSample)
{
    const LineCase &c = GetParam();
    ASSERT_EQ(c.line.size(), 78);
    const TimeService &service = Tf583Service();
    const QByteArray code = c.line.first(service.timeCodeLength);
    const std::optional<LineTime> read = service.readTimeCode(code);
    ASSERT_EQ(read.has_value(), c.utc.has_value());
    // Framed whole (the line, CR, the on-time LF), it is a sample or not alike.
    const std::optional<FramedLine> framed = ReadOnTimeText(service, {c.line + "\r\n", {}, 0});
    EXPECT_EQ(framed.has_value(), c.utc.has_value());
    if (!read)
        return;
    EXPECT_EQ(ToQDateTime(read->utc), *c.utc);
    EXPECT_EQ(read->leapSecond, c.leapSecond);
    EXPECT_EQ(read->leap, c.leap);
    ASSERT_TRUE(framed.has_value());
    EXPECT_EQ(framed->marker, c.line.back());
    EXPECT_EQ(framed->calibrated, c.line.back() == '#');
    EXPECT_EQ(framed->timeCode, QString::fromLatin1(code));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, Tf583Lines, ::testing::Values(
    LineCase{"ptb_example", kPtbExample, At(1995, 1, 23, 19, 58, 51)},
    LineCase{"summer_delay_measured", kSummerMeasured, At(2026, 7, 4, 12, 0, 7)},
    LineCase{"last_winter_second", kLastWinterSecond, At(2026, 3, 29, 0, 59, 59)},
    LineCase{"first_summer_second", kFirstSummerSecond, At(2026, 3, 29, 1, 0, 0)},
    LineCase{"repeated_hour_first_pass", kFirstPass, At(2026, 10, 25, 0, 30, 0)},
    LineCase{"repeated_hour_second_pass", kSecondPass, At(2026, 10, 25, 1, 30, 0)},
    LineCase{"local_new_year", kLocalNewYear, At(2026, 12, 31, 23, 0, 0)},
    LineCase{"before_the_leap_second", kBeforeLeap, At(2016, 12, 31, 23, 59, 59), false, 1},
    // The POSIX scale names the inserted second as the one before.
    LineCase{"leap_second", kLeapSecond, At(2016, 12, 31, 23, 59, 59), true, 1},
    LineCase{"after_the_leap_second", kAfterLeap, At(2017, 1, 1, 0, 0, 0)},
    LineCase{"leap_second_in_summer_time", kJuneLeapSecond, At(2015, 6, 30, 23, 59, 59), true, 1},
    LineCase{"announced_ahead_of_its_month", kAnnouncedEarly, At(2016, 11, 15, 11, 0, 0), false, 0},
    LineCase{"deletion_announced", kDeletionAnnounced, At(2016, 12, 31, 23, 59, 58), false, 2},
    // Fields that disagree: no sample, whichever field noise hit.
    LineCase{"local_hour_disagrees", Replaced(kPtbExample, 11, "21"), {}},
    LineCase{"local_minute_disagrees", Replaced(kPtbExample, 14, "59"), {}},
    LineCase{"local_day_disagrees", Replaced(kPtbExample, 8, "24"), {}},
    LineCase{"zone_disagrees", Replaced(kPtbExample, 20, "MESZ "), {}},
    LineCase{"zone_unknown", Replaced(kPtbExample, 20, "XYZ  "), {}},
    // Every European generator's zones, each checked against the UTC fields.
    LineCase{"inrim_example", kInrimExample, At(1996, 1, 8, 11, 43, 0)},
    LineCase{"inrim_summer", kInrimSummer, At(2026, 7, 4, 12, 0, 7)},
    LineCase{"wet", kWesternWinter, At(2026, 12, 16, 7, 30, 7)},
    LineCase{"west", kWesternSummer, At(2026, 7, 4, 12, 0, 7)},
    LineCase{"gmt", kBritishWinter, At(2026, 12, 16, 7, 30, 7)},
    LineCase{"bst_past_utc_midnight", kBritishSummer, At(2026, 7, 4, 23, 30, 7)},
    LineCase{"eet_minus_00_for_no_leap", kEasternWinter, At(2026, 12, 31, 22, 30, 7)},
    LineCase{"eest", kEasternSummer, At(2026, 7, 4, 12, 0, 7)},
    LineCase{"cet_fields_with_cest", Replaced(kInrimExample, 20, "CEST "), {}},
    LineCase{"cest_fields_with_cet", Replaced(kInrimSummer, 20, "CET  "), {}},
    LineCase{"cet_fields_with_wet", Replaced(kInrimExample, 20, "WET  "), {}},
    LineCase{"bst_fields_with_gmt", Replaced(kBritishSummer, 20, "GMT  "), {}},
    LineCase{"gmt_fields_with_eet", Replaced(kBritishWinter, 20, "EET  "), {}},
    LineCase{"eest_fields_with_mesz", Replaced(kEasternSummer, 20, "MESZ "), {}},
    LineCase{"zone_in_lower_case", Replaced(kInrimExample, 20, "cet  "), {}},
    LineCase{"leap_field_plus_00_in_its_month_is_no_leap", Replaced(kLeapSecond, 56, "+00"), {}},
    LineCase{"weekday_disagrees", Replaced(kPtbExample, 25, "2"), {}},
    LineCase{"week_disagrees", Replaced(kPtbExample, 26, "05"), {}},
    LineCase{"day_of_year_disagrees", Replaced(kPtbExample, 28, "024"), {}},
    LineCase{"utc_hour_disagrees", Replaced(kPtbExample, 45, "18"), {}},
    LineCase{"utc_day_disagrees_with_the_mjd", Replaced(kPtbExample, 43, "24"), {}},
    LineCase{"mjd_disagrees", Replaced(kPtbExample, 49, "49741"), {}},
    LineCase{"utc_month_13", Replaced(kPtbExample, 41, "13"), {}},
    LineCase{"first_pass_in_winter_time", Replaced(kSecondPass, 13, "A"), {}},
    LineCase{"second_pass_in_summer_time", Replaced(kFirstPass, 13, "B"), {}},
    LineCase{"another_letter_for_the_colon", Replaced(kPtbExample, 13, "X"), {}},
    LineCase{"sixty_without_the_announcement", Replaced(kLeapSecond, 56, "000"), {}},
    LineCase{"sixty_not_at_a_month_end", Replaced(kPtbExample, 17, "60"), {}},
    LineCase{"deleted_second_named", Replaced(kDeletionAnnounced, 17, "59"), {}},
    LineCase{"leap_month_13", Replaced(kBeforeLeap, 56, "+13"), {}},
    LineCase{"leap_sign_unknown", Replaced(kBeforeLeap, 56, "x12"), {}},
    LineCase{"letter_in_the_mjd", Replaced(kPtbExample, 51, "7a"), {}}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST(Tf583Line, DelayAndDut1AreTheLinesOwn)
{
    const struct {
        const char *line;
        double dut1;
        double delayMs;
    } cases[] = {{kPtbExample, 0.4, 50}, {kSummerMeasured, -0.2, 37}, {kInrimExample, 0.5, 70}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<LineTime> read = Tf583Service().readTimeCode(QByteArrayView(c.line).first(77));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->dut1, c.dut1);
        EXPECT_EQ(read->delayMs, c.delayMs);
        // The delay is the line's own field; NIST's advance is not.
        EXPECT_FALSE(read->advanceMs.has_value());
    }
}

// New Date shows the service's UTC in the zone of Options → Time, whatever
// zone the line was sent in.
TEST(Tf583Line, DecodesInTheSettingsZoneNotTheLines)
{
    const struct {
        const char *line;
        qint16 zone;
        qint16 daylight;
        QDateTime local;
    } cases[] = {
        {kPtbExample, -5, 0, At(1995, 1, 23, 14, 58, 51)},
        {kSummerMeasured, 1, 1, At(2026, 7, 4, 14, 0, 7)},
        {kSecondPass, 1, 0, At(2026, 10, 25, 2, 30, 0)},
        {kLeapSecond, 0, 0, At(2016, 12, 31, 23, 59, 59)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        TimeSettings settings;
        settings.zoneOffset = c.zone;
        settings.daylightSaving = c.daylight;
        const std::optional<LineTime> read = Tf583Service().readTimeCode(QByteArrayView(c.line).first(77));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(DecodeLineTime(*read, settings).local, c.local);
    }
}

} // namespace
} // namespace tocksmith
