// Reading and decoding time-code lines, without a port: which framed texts
// the capture takes for a line, and what local time each line becomes.
#include "capture.h"
#include "datetext.h"
#include "decode.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tocksmith;

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString Nist(const char *mjd, const char *date, const char *time)
{
    // An ACTS line: day number, date, time, DST and leap flags, health,
    // advance, the label; the "*" that closes it is not part of the text.
    return QStringLiteral("%1 %2 %3 00 0 +.1 045.0 UTC(NIST) ").arg(mjd, date, time);
}

QString Usno(const char *mjd, const char *doy, const char *hhmmss)
{
    return QStringLiteral("%1 %2 %3 UTC").arg(mjd, doy, hhmmss);
}

QDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

struct DecodeCase {
    const char *name;
    bool usno;
    QString timeCode;
    qint16 zoneOffset;
    qint16 daylightSaving;
    QDateTime local; // what New Date starts from
    QDateTime utc;   // the instant the line names
    // The capture takes the line: the day number agrees with the date.
    bool captured = true;
};

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

// The line as the capture reads it, and the received time that reading
// gives; a line the capture refuses gives none.
TEST_P(DecodeTable, DecodesToLocalTime)
{
    const DecodeCase &c = GetParam();
    TimeSettings settings;
    settings.zoneOffset = c.zoneOffset;
    settings.daylightSaving = c.daylightSaving;
    const TimeService &service = c.usno ? UsnoService() : NistService();
    const std::optional<LineTime> read = service.readTimeCode(c.timeCode.toLatin1());
    ASSERT_EQ(read.has_value(), c.captured);
    if (!read)
        return;
    EXPECT_EQ(ToQDateTime(read->utc), c.utc);
    const DecodedTime decoded = DecodeLineTime(*read, settings);
    EXPECT_EQ(decoded.local, c.local) << decoded.local.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(decoded.utc, c.utc);
    // The UTC instant keeps the line's own time of day, without the zone.
    EXPECT_EQ(decoded.utc.timeSpec(), Qt::UTC);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, DecodeTable, ::testing::Values(
    DecodeCase{"usno_50030_east", true, Usno("50030", "313", "023000"), -5, 0, At(1995, 11, 8, 21, 30, 0), At(1995, 11, 9, 2, 30, 0)},
    DecodeCase{"usno_daylight_1", true, Usno("50030", "313", "023000"), -5, 1, At(1995, 11, 8, 22, 30, 0), At(1995, 11, 9, 2, 30, 0)},
    DecodeCase{"usno_daylight_2_adds_nothing", true, Usno("50030", "313", "023000"), -5, 2, At(1995, 11, 8, 21, 30, 0), At(1995, 11, 9, 2, 30, 0)},
    DecodeCase{"usno_1996", true, Usno("50083", "001", "120000"), 0, 0, At(1996, 1, 1, 12, 0, 0), At(1996, 1, 1, 12, 0, 0)},
    DecodeCase{"usno_2000", true, Usno("51544", "001", "120000"), 0, 0, At(2000, 1, 1, 12, 0, 0), At(2000, 1, 1, 12, 0, 0)},
    DecodeCase{"usno_next_day", true, Usno("50030", "313", "230000"), 2, 0, At(1995, 11, 10, 1, 0, 0), At(1995, 11, 9, 23, 0, 0)},
    DecodeCase{"usno_47999", true, Usno("47999", "108", "213918"), 0, 0, At(1990, 4, 18, 21, 39, 18), At(1990, 4, 18, 21, 39, 18)},
    DecodeCase{"usno_59999", true, Usno("59999", "055", "235959"), 0, 0, At(2023, 2, 24, 23, 59, 59), At(2023, 2, 24, 23, 59, 59)},
    DecodeCase{"usno_60000", true, Usno("60000", "056", "000000"), 0, 0, At(2023, 2, 25, 0, 0, 0), At(2023, 2, 25, 0, 0, 0)},
    DecodeCase{"usno_61389_west_12", true, Usno("61389", "349", "170400"), -12, 0, At(2026, 12, 15, 5, 4, 0), At(2026, 12, 15, 17, 4, 0)},
    DecodeCase{"usno_year_crossing_east_11", true, Usno("51543", "365", "133000"), 11, 0, At(2000, 1, 1, 0, 30, 0), At(1999, 12, 31, 13, 30, 0)},
    DecodeCase{"usno_leap_month_back", true, Usno("60370", "061", "003000"), -12, 1, At(2024, 2, 29, 13, 30, 0), At(2024, 3, 1, 0, 30, 0)},
    DecodeCase{"nist_61389", false, Nist("61389", "26-12-15", "17:04:00"), -5, 0, At(2026, 12, 15, 12, 4, 0), At(2026, 12, 15, 17, 4, 0)},
    DecodeCase{"nist_47999", false, Nist("47999", "90-04-18", "21:39:18"), 0, 0, At(1990, 4, 18, 21, 39, 18), At(1990, 4, 18, 21, 39, 18)},
    DecodeCase{"nist_50030", false, Nist("50030", "95-11-09", "02:30:00"), -5, 0, At(1995, 11, 8, 21, 30, 0), At(1995, 11, 9, 2, 30, 0)},
    DecodeCase{"nist_51544", false, Nist("51544", "00-01-01", "00:00:00"), 0, 0, At(2000, 1, 1, 0, 0, 0), At(2000, 1, 1, 0, 0, 0)},
    DecodeCase{"nist_59999", false, Nist("59999", "23-02-24", "12:00:00"), 0, 1, At(2023, 2, 24, 13, 0, 0), At(2023, 2, 24, 12, 0, 0)},
    DecodeCase{"nist_60000", false, Nist("60000", "23-02-25", "12:00:00"), 11, 2, At(2023, 2, 25, 23, 0, 0), At(2023, 2, 25, 12, 0, 0)},
    DecodeCase{"nist_month_crossing", false, Nist("61405", "26-12-31", "12:30:00"), 11, 1, At(2027, 1, 1, 0, 30, 0), At(2026, 12, 31, 12, 30, 0)},
    DecodeCase{"nist_midnight_back", false, Nist("60370", "24-03-01", "11:59:59"), -12, 0, At(2024, 2, 29, 23, 59, 59), At(2024, 3, 1, 11, 59, 59)},
    // A day number that disagrees with the date, or is none, makes the
    // second unusable: such a line names no received time.
    DecodeCase{"nist_day_number_disagrees", false, Nist("51543", "00-01-01", "00:00:05"), 0, 0, At(2000, 1, 1, 0, 0, 5), At(2000, 1, 1, 0, 0, 5), false},
    DecodeCase{"nist_day_number_not_a_number_89", false, Nist("abcde", "89-06-01", "10:00:00"), 0, 0, At(2089, 6, 1, 10, 0, 0), At(2089, 6, 1, 10, 0, 0), false},
    DecodeCase{"nist_day_number_not_a_number_90", false, Nist("abcde", "90-06-01", "10:00:00"), 0, 0, At(1990, 6, 1, 10, 0, 0), At(1990, 6, 1, 10, 0, 0), false},
    // An inserted leap second names the second the system clock repeats.
    DecodeCase{"nist_leap_second", false, QStringLiteral("57753 16-12-31 23:59:60 00 1 +.4 045.0 UTC(NIST) "), 1, 0, At(2017, 1, 1, 0, 59, 59), At(2016, 12, 31, 23, 59, 59)},
    DecodeCase{"usno_leap_second", true, Usno("57753", "366", "235960"), 0, 0, At(2016, 12, 31, 23, 59, 59), At(2016, 12, 31, 23, 59, 59)}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

struct CheckCase {
    const char *name;
    bool usno;
    QString received; // before the on-time bytes
    bool tooShort;
    bool accepted;
    QString timeCode; // when accepted
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

// A framed second: the text, then the service's on-time bytes.
OnTimeText Framed(bool usno, const QString &received)
{
    return {received.toLatin1() + (usno ? "\r\n*" : "*"), {}, 0};
}

TEST_P(CheckTable, AcceptsOnlyWellFormedLines)
{
    const CheckCase &c = GetParam();
    const std::optional<FramedLine> line =
        ReadOnTimeText(c.usno ? UsnoService() : NistService(), Framed(c.usno, c.received));
    EXPECT_EQ(line.has_value(), c.accepted);
    EXPECT_TRUE(!c.tooShort || !c.accepted);
    if (line) {
        EXPECT_EQ(line->timeCode, c.timeCode);
    }
}

const QString kNist61389 = Nist("61389", "26-12-15", "17:04:00");
const QString kUsno50030 = Usno("50030", "313", "023000");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, CheckTable, ::testing::Values(
    CheckCase{"usno_after_line_end", true, "\r\n" + kUsno50030, false, true, kUsno50030},
    CheckCase{"usno_18_chars_too_short", true, "50030 313 023000 U", true, false, {}},
    CheckCase{"usno_19_chars_tested", true, "50030 313 023000 UT", false, false, "50030 313 023000 UT"},
    CheckCase{"usno_no_label", true, "\r\n50030 313 023000 GMT", false, false, "50030 313 023000 GMT"},
    CheckCase{"usno_hour_25", true, "\r\n" + Usno("61389", "349", "250000"), false, false, Usno("61389", "349", "250000")},
    CheckCase{"usno_letter_in_time", true, "\r\n" + Usno("61389", "349", "17a400"), false, false, Usno("61389", "349", "17a400")},
    // No run of five digits: the text is tested whole, and the day number is no number.
    CheckCase{"usno_letter_in_day_number", true, Usno("6138x", "349", "170400"), false, false, Usno("6138x", "349", "170400")},
    CheckCase{"usno_day_number_6", true, "\r\n" + Usno("61389", "349", "170400"), false, true, Usno("61389", "349", "170400")},
    CheckCase{"usno_day_number_4", true, "\r\n" + Usno("47999", "108", "213918"), false, true, Usno("47999", "108", "213918")},
    CheckCase{"nist_20_chars_too_short", false, "61389 26-12-15 17:04", true, false, {}},
    CheckCase{"nist_21_chars_shape_but_no_time", false, "61389 26-12-15 17:04:", false, false, "61389 26-12-15 17:04:"},
    CheckCase{"nist_current_day_number", false, "\r\n" + kNist61389, false, true, kNist61389},
    CheckCase{"nist_day_number_4", false, "\n" + Nist("47999", "90-04-18", "21:39:18"), false, true, Nist("47999", "90-04-18", "21:39:18")},
    CheckCase{"nist_stray_5_before_line", false, "5\r\n" + kNist61389, false, true, kNist61389},
    CheckCase{"nist_noise_before_line", false, "+.1 045.0 UTC(NIST) \r\n" + kNist61389, false, true, kNist61389},
    CheckCase{"nist_stray_5_before_day_number_5", false, "~5\r\n" + Nist("50030", "95-11-09", "02:30:00"), false, true, Nist("50030", "95-11-09", "02:30:00")},
    CheckCase{"nist_second_dash_missing", false, "\r\n61389 26-12/15 17:04:00 00 0 +.1 045.0 UTC(NIST) ", false, false, "61389 26-12/15 17:04:00 00 0 +.1 045.0 UTC(NIST) "},
    CheckCase{"nist_month_13", false, "\r\n" + Nist("61389", "26-13-15", "17:04:00"), false, false, Nist("61389", "26-13-15", "17:04:00")},
    CheckCase{"nist_day_31_november", false, "\r\n" + Nist("61389", "26-11-31", "17:04:00"), false, false, Nist("61389", "26-11-31", "17:04:00")},
    CheckCase{"nist_hour_25", false, "\r\n" + Nist("61389", "26-12-15", "25:04:00"), false, false, Nist("61389", "26-12-15", "25:04:00")},
    CheckCase{"nist_letter_in_year", false, "\r\n" + Nist("61389", "2x-12-15", "17:04:00"), false, false, Nist("61389", "2x-12-15", "17:04:00")},
    CheckCase{"nist_letter_in_seconds", false, "\r\n" + Nist("61389", "26-12-15", "17:04:0o"), false, false, Nist("61389", "26-12-15", "17:04:0o")},
    CheckCase{"nist_six_digit_run_is_no_day_number", false, "\r\n613890 26-12-15 17:04:00", false, false, "\r\n613890 26-12-15 17:04:00"}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

// The line is the one its marker closes, whatever short text precedes it.
TEST(TimeCodeStart, TheLineIsTheOneItsMarkerCloses)
{
    const struct {
        const char *before;
        bool accepted;
    } cases[] = {
        {"", true},
        {"\r\n", true},
        {"5\r\n", true},
        {"123456 ", true},
        {"ab12", true},
        {"1234 x\r\n", true},
        // A second line break with text between: another line was there.
        {"\r\nab\r\n", false},
    };
    for (const auto &c : cases) {
        const std::optional<FramedLine> line =
            ReadOnTimeText(NistService(), Framed(false, c.before + kNist61389));
        EXPECT_EQ(line.has_value(), c.accepted) << c.before;
        if (line) {
            EXPECT_EQ(line->timeCode, kNist61389) << c.before;
        }
    }
}

TEST(JoinDateAndTime, KeepsTheCenturyAndSecondsWhateverTheLocale)
{
    const QLocale saved;
    for (const char *name : {"C", "en_US", "de_DE", "en_GB", "ja_JP"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        for (const QDate date : {QDate(1990, 4, 18), QDate(2026, 12, 15), QDate(2089, 1, 1)}) {
            const QDateTime joined = JoinDateAndTime(date, QTime(21, 39, 18));
            EXPECT_EQ(joined, QDateTime(date, QTime(21, 39, 18), Qt::UTC)) << name;
        }
    }
    QLocale::setDefault(saved);
}

TEST(GeneralDateText, ShowsTheDateAloneAtMidnight)
{
    const QDate date(2027, 1, 1);
    EXPECT_EQ(GeneralDateText(QDateTime(date, QTime(0, 0), Qt::UTC)), ShortDateText(date));
    EXPECT_EQ(GeneralDateText(QDateTime(date, QTime(0, 0, 1), Qt::UTC)),
              ShortDateText(date) + u' ' + LongTimeText(QTime(0, 0, 1)));
    EXPECT_FALSE(LongTimeText(QTime(0, 0, 1)).contains(QStringLiteral("UTC")));
}

} // namespace
