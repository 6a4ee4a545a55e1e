// The framing of a service's stream into usable seconds, without a port: the
// service's on-time rule through the framer every port uses, then the
// capture's judgement of each framed second and of the line before it. One
// table of streams, a line a second, for every service; and what a leap
// second does to the count of seconds.
#include "capture.h"
#include "contextrig.h"
#include "dialnumber.h"
#include "ontimeframer.h"
#include "servicechoice.h"

#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;

QByteArray NistCode(const char *mjd, const char *date, const char *time, char leap = '0')
{
    return QByteArray(mjd) + ' ' + date + ' ' + time + " 00 " + leap + " +.1 045.0 UTC(NIST) ";
}

QByteArray UsnoCode(const char *mjd, const char *dayOfYear, const char *hhmmss)
{
    return QByteArray(mjd) + ' ' + dayOfYear + ' ' + hhmmss + " UTC";
}

// A second of each service's stream: what precedes the line, the line, its
// on-time bytes.
QByteArray Nist(const QByteArray &code, char marker = '*')
{
    return "\r\n" + code + marker;
}

QByteArray Usno(const QByteArray &code)
{
    return "\r\n" + code + "\r\n*";
}

// 17:04:ss on 15 December 2026.
QByteArray N(int second)
{
    return NistCode("61389", "26-12-15",
                    QByteArray("17:04:" + QByteArray::number(second).rightJustified(2, '0')));
}

QByteArray U(int second)
{
    return UsnoCode("61389", "349", QByteArray("1704" + QByteArray::number(second).rightJustified(2, '0')));
}

// 17:04:ss UTC on 15 December 2026, 18:04:ss MEZ: the line, its flag, CR,
// and the on-time LF.
QByteArray T(int second, char flag = '*')
{
    return ContextRig::Tf583Line(QDateTime(QDate(2026, 12, 15), QTime(17, 4, second), Qt::UTC), flag);
}

QByteArray TAt(const QDateTime &utc)
{
    return ContextRig::Tf583Line(utc);
}

Stamp AtSecond(int k)
{
    const UtcTime base = ToUtcTime(QDateTime(QDate(2026, 12, 15), QTime(17, 3, 58), Qt::UTC));
    return {std::chrono::seconds(k), base + std::chrono::seconds(k)};
}

// The time fields of each second the capture may use, the k-th text of
// `seconds` arriving k seconds in; echoes: the bytes sent back.
QString UsedSeconds(const TimeService &service, const std::vector<QByteArray> &seconds,
                    QByteArray *echoes = nullptr)
{
    OnTimeFramer framer;
    framer.setRule(&service.rule);
    LineConfirmation lines(service);
    QStringList used;
    for (std::size_t k = 0; k < seconds.size(); ++k) {
        framer.feed(seconds[k], AtSecond(int(k)), [echoes](char c) {
            if (echoes)
                *echoes += c;
            return true;
        });
        while (const std::optional<OnTimeText> text = framer.take()) {
            if (const auto confirmed = lines.take(*text); confirmed && confirmed->confirmed()) {
                const QString &code = confirmed->line.timeCode;
                // The local time for TF.583, with the mark of a repeated hour.
                used << (&service == &NistService()       ? code.mid(15, 8)
                             : &service == &UsnoService() ? code.mid(10, 6)
                                                          : code.mid(11, 8));
            }
        }
    }
    return used.join(u' ');
}

struct FramingCase {
    const char *name;
    const TimeService *service;
    std::vector<QByteArray> seconds;
    const char *used;
};

void PrintTo(const FramingCase &c, std::ostream *os)
{
    *os << c.name;
}

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, UsesOnlyWholeLinesConfirmedByTheLineBefore)
{
    const FramingCase &c = GetParam();
    EXPECT_EQ(UsedSeconds(*c.service, c.seconds).toStdString(), c.used);
}

const TimeService *const kNist = &NistService();
const TimeService *const kUsno = &UsnoService();
const TimeService *const kTf583 = &Tf583Service();

// The seconds around an inserted leap second (flag 1 all December) and a
// deleted one (flag 2), and the same lines without the flag.
QByteArray NistLeap(const char *time, char flag)
{
    return Nist(NistCode("57753", "16-12-31", time, flag));
}
QByteArray NistNewYear(const char *time)
{
    return Nist(NistCode("57754", "17-01-01", time));
}

// The end of 2016 in TF.583 lines: the leap second announced ("+12") through
// December, then named 00:59:60 MEZ.
const QByteArray kTf583AroundTheLeap[] = {
    "2017-01-01 00:59:58 MEZ  75200103260220161231235957753+1+120500              *\r\n",
    "2017-01-01 00:59:59 MEZ  75200103260220161231235957753+1+120500              *\r\n",
    "2017-01-01 00:59:60 MEZ  75200103260220161231235957753+1+120500              *\r\n",
    "2017-01-01 01:00:00 MEZ  75200103260220170101000057754+10000500              *\r\n",
    "2017-01-01 01:00:01 MEZ  75200103260220170101000057754+10000500              *\r\n",
};

// Consecutive UTC seconds from `first` on, as TF.583 lines.
std::vector<QByteArray> Tf583From(const QDateTime &first, int count)
{
    std::vector<QByteArray> seconds;
    for (int k = 0; k < count; ++k)
        seconds.push_back(TAt(first.addSecs(k)));
    return seconds;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, Framing, ::testing::Values(
    FramingCase{"nist_clean", kNist, {Nist(N(0)), Nist(N(1)), Nist(N(2)), Nist(N(3))}, "17:04:01 17:04:02 17:04:03"},
    FramingCase{"nist_calibrated_marker", kNist, {Nist(N(0)), Nist(N(1), '#'), Nist(N(2), '#')}, "17:04:01 17:04:02"},
    FramingCase{"nist_lost_marker", kNist, {Nist(N(0)), Nist(N(1)).chopped(1), Nist(N(2)), Nist(N(3)), Nist(N(4))}, "17:04:04"},
    FramingCase{"nist_stray_star_inside_a_line", kNist, {Nist(N(0)), Nist(N(1)).replace("+.1", "+*1"), Nist(N(2)), Nist(N(3)), Nist(N(4))}, "17:04:04"},
    FramingCase{"nist_stray_hash_inside_a_line", kNist, {Nist(N(0)), Nist(N(1)).replace("-12-", "-#2-"), Nist(N(2)), Nist(N(3)), Nist(N(4))}, "17:04:04"},
    FramingCase{"nist_hash_in_noise_before_a_line", kNist, {Nist(N(0)), "\r\n#5!x " + N(1) + '*', Nist(N(2)), Nist(N(3))}, "17:04:03"},
    FramingCase{"nist_noise_before_a_line", kNist, {Nist(N(0)), "%5!x\r\n" + N(1) + '*', Nist(N(2)), Nist(N(3))}, "17:04:01 17:04:02 17:04:03"},
    FramingCase{"nist_line_break_lost", kNist, {Nist(N(0)), N(1) + '*', Nist(N(2))}, "17:04:01 17:04:02"},
    FramingCase{"nist_a_character_too_many", kNist, {Nist(N(0)), Nist(N(1)).replace("045.0", "0450.0"), Nist(N(2)), Nist(N(3)), Nist(N(4))}, "17:04:04"},
    FramingCase{"nist_a_character_lost", kNist, {Nist(N(0)), Nist(N(1)).replace("UTC(NIST)", "UTC(NIST"), Nist(N(2)), Nist(N(3)), Nist(N(4))}, "17:04:04"},
    FramingCase{"nist_day_number_disagrees", kNist, {Nist(N(0)), Nist(N(1)).replace("61389", "61388"), Nist(N(2)), Nist(N(3))}, "17:04:03"},
    FramingCase{"nist_no_such_date", kNist, {Nist(N(0)), Nist(N(1)).replace("-12-", "-13-"), Nist(N(2)), Nist(N(3))}, "17:04:03"},
    FramingCase{"nist_two_lines_in_one_text", kNist, {Nist(N(0)), "", "\r\n" + N(1) + N(2) + '*', Nist(N(3)), Nist(N(4))}, "17:04:04"},
    FramingCase{"nist_second_not_the_next", kNist, {Nist(N(0)), Nist(N(5)), Nist(N(2)), Nist(N(3))}, "17:04:03"},
    FramingCase{"nist_line_a_second_late", kNist, {Nist(N(0)), "", Nist(N(1)), Nist(N(2))}, "17:04:02"},
    FramingCase{"nist_leap_second_inserted", kNist, {NistLeap("23:59:58", '1'), NistLeap("23:59:59", '1'), NistLeap("23:59:60", '1'),
                                                    NistNewYear("00:00:00"), NistNewYear("00:00:01")},
                "23:59:59 23:59:60 00:00:00 00:00:01"},
    FramingCase{"nist_leap_second_lost", kNist, {NistLeap("23:59:59", '1'), "", NistNewYear("00:00:00"), NistNewYear("00:00:01")}, "00:00:01"},
    FramingCase{"nist_sixty_without_the_flag", kNist, {NistLeap("23:59:59", '0'), NistLeap("23:59:60", '0'),
                                                      NistNewYear("00:00:00"), NistNewYear("00:00:01")}, "00:00:01"},
    FramingCase{"nist_leap_second_deleted", kNist, {NistLeap("23:59:57", '2'), NistLeap("23:59:58", '2'),
                                                   NistNewYear("00:00:00"), NistNewYear("00:00:01")},
                "23:59:58 00:00:00 00:00:01"},
    FramingCase{"nist_deleted_second_named", kNist, {NistLeap("23:59:58", '2'), NistLeap("23:59:59", '2'), NistNewYear("00:00:00")}, ""},
    FramingCase{"usno_clean", kUsno, {Usno(U(0)), Usno(U(1)), Usno(U(2)), Usno(U(3))}, "170401 170402 170403"},
    FramingCase{"usno_lost_star_line", kUsno, {Usno(U(0)), "\r\n" + U(1) + "\r\n", Usno(U(2)), Usno(U(3)), Usno(U(4))}, "170404"},
    FramingCase{"usno_star_right_after_utc", kUsno, {Usno(U(0)), "\r\n" + U(1) + "*", Usno(U(2)), Usno(U(3)), Usno(U(4))}, "170404"},
    FramingCase{"usno_stray_star_inside_a_line", kUsno, {Usno(U(0)), Usno(U(1)).replace(" 349 ", " 3*9 "), Usno(U(2)), Usno(U(3)), Usno(U(4))}, "170404"},
    FramingCase{"usno_hash_is_noise", kUsno, {Usno(U(0)), "\r\n#5!x " + U(1) + "\r\n*", Usno(U(2))}, "170401 170402"},
    FramingCase{"usno_a_character_too_many", kUsno, {Usno(U(0)), Usno(U(1)).replace(" 349 ", " 3490 "), Usno(U(2)), Usno(U(3)), Usno(U(4))}, "170404"},
    FramingCase{"usno_day_of_year_disagrees", kUsno, {Usno(U(0)), Usno(U(1)).replace(" 349 ", " 348 "), Usno(U(2)), Usno(U(3))}, "170403"},
    FramingCase{"usno_second_not_the_next", kUsno, {Usno(U(0)), Usno(U(7)), Usno(U(2)), Usno(U(3))}, "170403"},
    FramingCase{"usno_leap_second", kUsno, {Usno(UsnoCode("57753", "366", "235959")), Usno(UsnoCode("57753", "366", "235960")),
                                           Usno(UsnoCode("57754", "001", "000000")), Usno(UsnoCode("57754", "001", "000001"))},
                "235960 000000 000001"},
    FramingCase{"usno_sixty_not_at_a_month_end", kUsno, {Usno(U(0)), Usno(UsnoCode("61389", "349", "235960")), Usno(U(2)), Usno(U(3))}, "170403"},
    FramingCase{"tf583_clean", kTf583, {T(0), T(1), T(2), T(3)}, "18:04:01 18:04:02 18:04:03"},
    FramingCase{"tf583_delay_measured", kTf583, {T(0), T(1, '#'), T(2, '#')}, "18:04:01 18:04:02"},
    FramingCase{"tf583_lost_lf", kTf583, {T(0), T(1).chopped(1), T(2), T(3), T(4)}, "18:04:04"},
    FramingCase{"tf583_lost_cr", kTf583, {T(0), T(1).chopped(2) + "\n", T(2), T(3), T(4)}, "18:04:04"},
    FramingCase{"tf583_lost_flag", kTf583, {T(0), T(1).chopped(3) + "\r\n", T(2), T(3), T(4)}, "18:04:04"},
    FramingCase{"tf583_stray_star_inside_a_line", kTf583, {T(0), T(1).replace("MEZ", "M*Z"), T(2), T(3), T(4)}, "18:04:04"},
    FramingCase{"tf583_stray_hash_in_the_text", kTf583, {T(0), T(1).replace("     *", "#    *"), T(2), T(3), T(4)}, "18:04:04"},
    FramingCase{"tf583_noise_before_a_line", kTf583, {T(0), "%5!x" + T(1), T(2)}, "18:04:01 18:04:02"},
    FramingCase{"tf583_mjd_disagrees", kTf583, {T(0), T(1).replace("61389", "61388"), T(2), T(3)}, "18:04:03"},
    FramingCase{"tf583_local_time_disagrees", kTf583, {T(0), T(1).replace("18:04", "19:04"), T(2), T(3)}, "18:04:03"},
    FramingCase{"tf583_second_not_the_next", kTf583, {T(0), T(5), T(2), T(3)}, "18:04:03"},
    FramingCase{"tf583_two_lines_in_one_text", kTf583, {T(0), "", T(1).chopped(1) + T(2), T(3), T(4)}, "18:04:04"},
    FramingCase{"tf583_leap_second", kTf583, {std::begin(kTf583AroundTheLeap), std::end(kTf583AroundTheLeap)},
                "00:59:59 00:59:60 01:00:00 01:00:01"},
    FramingCase{"tf583_summer_time_begins", kTf583, Tf583From(QDateTime(QDate(2026, 3, 29), QTime(0, 59, 58), Qt::UTC), 4),
                "01:59:59 03:00:00 03:00:01"},
    FramingCase{"tf583_the_repeated_hour", kTf583, Tf583From(QDateTime(QDate(2026, 10, 25), QTime(0, 59, 58), Qt::UTC), 4),
                "02A59:59 02B00:00 02B00:01"},
    FramingCase{"tf583_year_end", kTf583, Tf583From(QDateTime(QDate(2026, 12, 31), QTime(22, 59, 58), Qt::UTC), 4),
                "23:59:59 00:00:00 00:00:01"}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

// The rule judges the bytes right before a marker: a marker inside a line,
// or closing a torn one, is neither echoed nor framed.
TEST(OnTimeRule, OnlyTheMarkerOfAWholeLineIsEchoedAndStamped)
{
    QByteArray echoes;
    const QString used = UsedSeconds(NistService(),
                                     {Nist(N(0)), Nist(N(1)).replace("+.1", "+*1"), "\r\n#5!x " + N(2) + '#',
                                      Nist(N(3), '#'), Nist(N(4), '#'), Nist(N(5), '#')},
                                     &echoes);
    EXPECT_EQ(echoes, "*####");
    EXPECT_EQ(used.toStdString(), "17:04:04 17:04:05");
    // USNO has no echo.
    QByteArray usnoEchoes;
    UsedSeconds(UsnoService(), {Usno(U(0)), Usno(U(1))}, &usnoEchoes);
    EXPECT_TRUE(usnoEchoes.isEmpty());
    // TF.583's on-time byte is the LF, and what goes back is the line's flag;
    // a flag inside a line, or a whole line without its CR, sends nothing.
    QByteArray tf583Echoes;
    const QString tf583Used = UsedSeconds(Tf583Service(),
                                          {T(0), T(1).replace("MEZ", "M*Z"), T(2).chopped(2) + "\n",
                                           T(3, '#'), T(4, '#'), T(5, '#')},
                                          &tf583Echoes);
    EXPECT_EQ(tf583Echoes, "*###");
    EXPECT_EQ(tf583Used.toStdString(), "18:04:05");
}

// Lines are judged on the elapsed clock; the system clock's distance from it
// may change by a slew, up to chronyd's fastest, and more is a step. At a
// leap second the kernel may or may not repeat the second: neither is one.
TEST(LineConfirmation, TellsAStepOfTheSystemClockFromASlew)
{
    const struct {
        const char *name;
        MonoTime step;
        bool stepped;
    } cases[] = {
        {"steady", 0ms, false},
        {"a slew of 50 ms/s", 50ms, false},
        {"chronyd's fastest slew", -83ms, false},
        {"stepped ahead 200 ms", 200ms, true},
        {"stepped back", -2s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LineConfirmation lines(NistService());
        EXPECT_FALSE(lines.take({Nist(N(0)), AtSecond(0), 0})->confirmed());
        Stamp next = AtSecond(1);
        next.system += c.step;
        const std::optional<CountedSecond> confirmed = lines.take({Nist(N(1)), next, 0});
        ASSERT_TRUE(confirmed.has_value() && confirmed->confirmed());
        EXPECT_EQ(confirmed->clockStepped, c.stepped);
        EXPECT_EQ(confirmed->line.offset(), 2s - c.step);
        EXPECT_EQ(confirmed->previous->timeCode, QString::fromLatin1(N(0)));
    }
    for (const bool kernelRepeats : {true, false}) {
        SCOPED_TRACE(kernelRepeats ? "leap second, the kernel repeats 23:59:59"
                                   : "leap second, not repeated");
        LineConfirmation lines(NistService());
        const QByteArray seconds[] = {NistLeap("23:59:59", '1'), NistLeap("23:59:60", '1'),
                                      NistNewYear("00:00:00")};
        int confirmed = 0;
        for (int k = 0; k < 3; ++k) {
            Stamp at = AtSecond(k);
            if (kernelRepeats && k >= 1)
                at.system -= 1s;
            if (const auto second = lines.take({seconds[k], at, 0}); second && second->confirmed()) {
                ++confirmed;
                EXPECT_FALSE(second->clockStepped);
            }
        }
        EXPECT_EQ(confirmed, 2);
    }
}

LineTime At(int y, int mo, int d, int h, int mi, int s, Leap leap = LeapNone)
{
    LineTime time;
    time.utc = ToUtcTime(QDateTime(QDate(y, mo, d), QTime(h, mi, std::min(s, 59)), Qt::UTC));
    time.leapSecond = s == 60;
    time.leap = leap;
    return time;
}

TEST(SecondsBetween, CountsTheLeapSecondALineTellsOf)
{
    const struct {
        const char *name;
        LineTime earlier;
        LineTime later;
        qint64 seconds;
    } cases[] = {
        {"plain", At(2026, 12, 15, 17, 4, 0), At(2026, 12, 15, 17, 4, 2), 2},
        {"to the inserted second", At(2016, 12, 31, 23, 59, 59, LeapInsertSecond),
         At(2016, 12, 31, 23, 59, 60, LeapInsertSecond), 1},
        {"from the inserted second", At(2016, 12, 31, 23, 59, 60, LeapInsertSecond), At(2017, 1, 1, 0, 0, 0),
         1},
        {"across it", At(2016, 12, 31, 23, 59, 59, LeapInsertSecond), At(2017, 1, 1, 0, 0, 0), 2},
        {"across it, told by the sixty alone", At(2016, 12, 31, 23, 59, 59), At(2016, 12, 31, 23, 59, 60), 1},
        {"announced, not yet", At(2016, 12, 1, 0, 0, 0, LeapInsertSecond),
         At(2016, 12, 1, 0, 0, 3, LeapInsertSecond), 3},
        {"across a deleted second", At(2016, 12, 31, 23, 59, 58, LeapDeleteSecond), At(2017, 1, 1, 0, 0, 0),
         1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SecondsBetween(c.earlier, c.later), c.seconds) << c.name;
}

// The numbers the settings start with are the table's.
TEST(TimeServices, TheSettingsDefaultNumbersAreTheTables)
{
    TimeSettings settings;
    SetTimeDefaults(settings);
    EXPECT_EQ(settings.nistPhoneNumber, QString::fromLatin1(NistService().defaultNumber));
    EXPECT_EQ(settings.usnoPhoneNumber, QString::fromLatin1(UsnoService().defaultNumber));
    EXPECT_EQ(&ServiceFor(settings), &NistService());
    settings.useUsno = True;
    EXPECT_EQ(&ServiceFor(settings), &UsnoService());
}

// The preference names a service by its key over the settings file's line;
// one this version does not know leaves the choice to the line. The number
// of a service chosen in place of the settings' is the file's own for NIST
// and USNO, the table's for TF.583.
TEST(TimeServices, ThePreferenceChoosesOverTheSettingsLine)
{
    const struct {
        const char *preference;
        VbBool useUsno;
        const TimeService *chosen;
    } cases[] = {
        {"", False, &NistService()},      {"", True, &UsnoService()},       {"tf583", False, &Tf583Service()},
        {"TF583", True, &Tf583Service()}, {"nist", True, &NistService()},   {"usno", False, &UsnoService()},
        {"dcf77", True, &UsnoService()},  {"dcf77", False, &NistService()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.preference << "\" useUsno " << c.useUsno);
        TimeSettings settings;
        SetTimeDefaults(settings);
        settings.service = QString::fromLatin1(c.preference);
        settings.useUsno = c.useUsno;
        EXPECT_EQ(&ServiceFor(settings), c.chosen);
    }
    TimeSettings settings;
    SetTimeDefaults(settings);
    settings.nistPhoneNumber = QStringLiteral("9,1-303-494-4774");
    EXPECT_EQ(ServiceNumber(settings, NistService()), settings.nistPhoneNumber);
    EXPECT_EQ(ServiceNumber(settings, UsnoService()), settings.usnoPhoneNumber);
    EXPECT_EQ(ServiceNumber(settings, Tf583Service()), QStringLiteral("+49 531 512038"));
    EXPECT_EQ(FirstNonDialCharacter(ServiceNumber(settings, Tf583Service())), -1);
}

} // namespace
} // namespace tocksmith::test
