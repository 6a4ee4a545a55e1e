// A garbage time code never becomes a received time. Whole sessions run
// against a scripted modem whose time service sends a line that is sound, or
// damaged by a few random edits, after noise, in random pieces. Whenever a
// session ends with a received time, that time must be the one the accepted
// line itself names, read again here by an independent reader; a sound line
// must always be accepted, with exactly the time it was made from.
#include "timecodereference.h"

#include "contextrig.h"
#include "syncsession.h"

#include <gtest/gtest.h>

#include <random>

using namespace tocksmith;
using namespace tocksmith::fuzz;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

struct Case {
    bool usno = false;
    qint16 zone = 0;
    qint16 daylight = 0;
    CivilTime sent;    // the time the sound line was made from
    QByteArray stream; // everything the service sends
    int edits = 0;     // 0: the line is sound
};

QByteArray Two(int v)
{
    return QByteArray::number(v).rightJustified(2, '0');
}

QByteArray LineFor(bool usno, const CivilTime &t)
{
    const std::int64_t days = DaysFromCivil(t.year, t.month, t.day);
    const QByteArray mjd = QByteArray::number(qint64(days + 40587));
    if (usno) {
        const std::int64_t dayOfYear = days - DaysFromCivil(t.year, 1, 1) + 1;
        return mjd + ' ' + QByteArray::number(qint64(dayOfYear)).rightJustified(3, '0') + ' ' + Two(t.hour)
            + Two(t.minute) + Two(t.second) + " UTC";
    }
    return mjd + ' ' + Two(t.year % 100) + '-' + Two(t.month) + '-' + Two(t.day) + ' ' + Two(t.hour) + ':'
        + Two(t.minute) + ':' + Two(t.second) + " 00 0 +.1 045.0 UTC(NIST) ";
}

// Characters that damage a line in the ways that matter most: digits where
// separators belong, separators where digits belong, a stray marker.
char DamageChar(std::mt19937 &random)
{
    static const char kinds[] = "0123456789055555-:- *\r\nxU";
    const int pick = std::uniform_int_distribution<int>(0, 30)(random);
    if (pick < int(sizeof kinds) - 1)
        return kinds[pick];
    return char(std::uniform_int_distribution<int>(0, 255)(random));
}

QByteArray Noise(std::mt19937 &random, int length)
{
    QByteArray out;
    for (int i = 0; i < length; ++i) {
        char c = DamageChar(random);
        if (c == '*')
            c = '#';
        out += c;
    }
    return out;
}

Case MakeCase(unsigned seed)
{
    std::mt19937 random(seed);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    Case c;
    c.usno = pick(0, 1) == 1;
    c.zone = qint16(pick(-12, 13));
    c.daylight = qint16(pick(0, 2));
    // Days from 10 October 1995 (the first day number beginning with 5) to
    // the last five-digit day number.
    const std::int64_t firstDay = 50000 - 40587;
    const std::int64_t lastDay = 99999 - 40587;
    const std::int64_t day = std::uniform_int_distribution<std::int64_t>(firstDay, lastDay)(random);
    CivilFromDays(day, c.sent.year, c.sent.month, c.sent.day);
    c.sent.hour = pick(0, 23);
    c.sent.minute = pick(0, 59);
    c.sent.second = pick(0, 59);

    QByteArray line = LineFor(c.usno, c.sent);
    c.edits = pick(0, 3) == 0 ? 0 : pick(1, 4);
    for (int e = 0; e < c.edits; ++e) {
        const int at = pick(0, int(line.size()) - 1);
        switch (pick(0, 3)) {
        case 0: line[at] = DamageChar(random); break;
        case 1: line.remove(at, 1); break;
        case 2: line.insert(at, DamageChar(random)); break;
        default: std::swap(line[at], line[pick(0, int(line.size()) - 1)]); break;
        }
    }
    // Whatever precedes the first marker, the line after it, the next marker
    // and more of the same.
    c.stream =
        Noise(random, pick(0, 30)) + '*' + "\r\n" + line + '*' + "\r\n" + Noise(random, pick(0, 10)) + '*';
    return c;
}

// received: the session ended with a received time.
void RunCase(unsigned seed, bool &received)
{
    received = false;
    const Case c = MakeCase(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " stream ["
                                    << QString::fromLatin1(c.stream).toStdString() << "]");
    ContextRig rig;
    rig.ctx.timeSettings.useUsno = c.usno ? True : False;
    rig.ctx.timeSettings.zoneOffset = c.zone;
    rig.ctx.timeSettings.daylightSaving = c.daylight;
    rig.modem.ringDelay = 3s; // past the pause after the dial command
    std::mt19937 random(seed ^ 0x5eed);
    for (qsizetype at = 0; at < c.stream.size();) {
        const qsizetype length = std::uniform_int_distribution<qsizetype>(1, 12)(random);
        rig.modem.serviceStream.emplace_back(std::chrono::milliseconds(
                                                 std::uniform_int_distribution<int>(1, 700)(random)),
                                             c.stream.mid(at, length));
        at += length;
    }

    RunSyncSession(rig.ctx);

    if (c.edits == 0) {
        ASSERT_EQ(rig.ctx.sessionState, StateReceived) << rig.view.messages.join('|').toStdString();
    }
    if (rig.ctx.sessionState != StateReceived) {
        EXPECT_EQ(rig.ctx.sessionState, StateFailed);
        EXPECT_FALSE(rig.ctx.receivedTime.decodedDateTime.isValid());
        return;
    }
    received = true;

    const QString timeCode = rig.ctx.timeSettings.timeCode;
    const QList<QByteArray> parts = c.stream.split('*');
    ASSERT_GE(parts.size(), 3);
    EXPECT_TRUE(QString::fromLatin1(parts[1]).endsWith(timeCode))
        << "the time code is not the end of the line between the first two markers: "
        << timeCode.toStdString();
    const std::string code = timeCode.toLatin1().toStdString();
    ASSERT_TRUE(c.usno ? ReferenceUsnoShape(code) : ReferenceNistShape(code)) << code;
    const std::optional<CivilTime> named = c.usno ? ReferenceUsnoTime(code) : ReferenceNistTime(code);
    ASSERT_TRUE(named.has_value()) << "a line that names no time was accepted: " << code;
    if (c.edits == 0) {
        EXPECT_EQ(named->text(), c.sent.text());
    }

    const QDateTime utc = QDateTime::fromSecsSinceEpoch(named->secondsSinceEpoch(), Qt::UTC);
    const QDateTime local = utc.addSecs(3600 * (c.zone + (c.daylight == 1 ? 1 : 0)));
    EXPECT_EQ(rig.ctx.receivedTime.markerUtc, utc) << code;
    EXPECT_EQ(rig.ctx.receivedTime.decodedDateTime.date(), local.date()) << code;
    EXPECT_EQ(rig.ctx.receivedTime.decodedDateTime.time(), local.time()) << code;
}

TEST(ReceivedTime, IsAlwaysTheTimeTheAcceptedLineNames)
{
    int damagedButAccepted = 0;
    int rejected = 0;
    for (unsigned seed = 1; seed <= 10000; ++seed) {
        bool received = false;
        RunCase(seed, received);
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
        if (!received)
            ++rejected;
        else if (MakeCase(seed).edits > 0)
            ++damagedButAccepted;
    }
    // The cases reach both sides of the question: damaged lines that still
    // name a time, and lines that are refused.
    EXPECT_GT(damagedButAccepted, 0);
    EXPECT_GT(rejected, 0);
}

// The independent reader itself, on lines whose time is known.
TEST(ReceivedTime, ReferenceReaderReadsKnownLines)
{
    struct Known {
        const char *line;
        bool usno;
        const char *time;
    };
    const Known known[] = {
        {"50030 313 023000 UTC", true, "1995-11-09 02:30:00"},
        {"50083 001 000000 UTC", true, "1996-01-01 00:00:00"},
        {"51544 001 235959 UTC", true, "2000-01-01 23:59:59"},
        {"61389 26-12-15 17:04:00 00 0 +.1 045.0 UTC(NIST) ", false, "2026-12-15 17:04:00"},
        {"50030 95-11-09 02:30:00 00 0 +.1 045.0 UTC(NIST) ", false, "1995-11-09 02:30:00"},
        // The century follows the day number, not a fixed window.
        {"88068 99-12-31 23:59:59 00 0 +.1 045.0 UTC(NIST) ", false, "2099-12-31 23:59:59"},
        {"\r\n614 00-02-29 12:00:00", false, "2000-02-29 12:00:00"},
    };
    for (const Known &k : known) {
        const auto t = k.usno ? ReferenceUsnoTime(k.line) : ReferenceNistTime(k.line);
        ASSERT_TRUE(t.has_value()) << k.line;
        EXPECT_EQ(t->text(), k.time) << k.line;
    }
    const char *const names_no_time[] = {
        "61389 26-02-30 17:04:00", "61389 26-12-15 24:00:00", "61389 26-12-15 17:60:00",
        "61389 26-12-15 17-04-00", "61389 2a-12-15 17:04:00",
    };
    for (const char *line : names_no_time)
        EXPECT_FALSE(ReferenceNistTime(line).has_value()) << line;
    EXPECT_FALSE(ReferenceUsnoTime("61389 349 176000 UTC").has_value());
    EXPECT_FALSE(ReferenceUsnoTime("6138x 349 170400 UTC").has_value());
}

} // namespace
