// A garbage time code never becomes a received time, nor a sound line a
// wrong second. Whole sessions run against a scripted modem whose time
// service sends a few lines, a second apart, each cut in random pieces
// within its second and its on-time bytes on the second: sound, or damaged
// by a few random edits, after noise. Whenever a session ends with a
// received time, that time must be the time of the line whose marker it
// arrived at, and the line kept must read so in an independent reader; when
// every line is sound, the session must end with a received time.
#include "timecodereference.h"

#include "callevidence.h"
#include "contextrig.h"
#include "syncsession.h"

#include <gtest/gtest.h>

#include <random>

using namespace tocksmith;
using namespace tocksmith::fuzz;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

struct Line {
    CivilTime sent;   // the time the sound line was made from
    QByteArray bytes; // what the service sends for that second
    bool damaged = false;
};

struct Case {
    bool usno = false;
    qint16 zone = 0;
    qint16 daylight = 0;
    std::vector<Line> lines; // one a second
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
    static const char kinds[] = "0123456789055555-:- *\r\nxU#";
    const int pick = std::uniform_int_distribution<int>(0, 31)(random);
    if (pick < int(sizeof kinds) - 1)
        return kinds[pick];
    return char(std::uniform_int_distribution<int>(0, 255)(random));
}

// Noise that leaves the line behind it usable: no line break, no marker.
QByteArray QuietNoise(std::mt19937 &random, int length)
{
    QByteArray out;
    while (out.size() < length) {
        const char c = DamageChar(random);
        if (c != '\r' && c != '\n' && c != '*' && c != '#')
            out += c;
    }
    return out;
}

CivilTime Plus(const CivilTime &t, int seconds)
{
    const std::int64_t at = t.secondsSinceEpoch() + seconds;
    CivilTime out;
    CivilFromDays(at / 86400, out.year, out.month, out.day);
    out.hour = int(at % 86400 / 3600);
    out.minute = int(at % 3600 / 60);
    out.second = int(at % 60);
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
    CivilTime first;
    CivilFromDays(day, first.year, first.month, first.day);
    first.hour = pick(0, 23);
    first.minute = pick(0, 59);
    first.second = pick(0, 59);

    // Enough lines for a call's time and up to two more; in three cases of
    // four, one or two of them damaged.
    const int count = pick(kLeadSeconds, kLeadSeconds + 2);
    std::vector<bool> damaged(std::size_t(count), false);
    if (pick(0, 3) != 0) {
        for (int n = pick(1, 2); n > 0; --n)
            damaged[std::size_t(pick(0, count - 1))] = true;
    }
    for (int k = 0; k < count; ++k) {
        Line line;
        line.sent = Plus(first, k);
        line.damaged = damaged[std::size_t(k)];
        QByteArray text = LineFor(c.usno, line.sent);
        for (int e = line.damaged ? pick(1, 4) : 0; e > 0; --e) {
            const int at = pick(0, int(text.size()) - 1);
            switch (pick(0, 3)) {
            case 0: text[at] = DamageChar(random); break;
            case 1: text.remove(at, 1); break;
            case 2: text.insert(at, DamageChar(random)); break;
            default: std::swap(text[at], text[pick(0, int(text.size()) - 1)]); break;
            }
        }
        const QByteArray noise = QuietNoise(random, pick(0, 6));
        // Ending with the on-time bytes: USNO's CR LF after its "*" line
        // goes before the next line.
        line.bytes = c.usno ? "\r\n" + noise + text + "\r\n*" : noise + "\r\n" + text + '*';
        c.lines.push_back(line);
    }
    return c;
}

// received: the session ended with a received time.
void RunCase(unsigned seed, bool &received, bool &damagedLineUsed)
{
    received = false;
    damagedLineUsed = false;
    const Case c = MakeCase(seed);
    QByteArray all;
    for (const Line &line : c.lines)
        all += line.bytes + '|';
    SCOPED_TRACE(testing::Message() << "seed " << seed << " lines [" << QString::fromLatin1(all).toStdString()
                                    << "]");
    ContextRig rig;
    rig.ctx.timeSettings.useUsno = c.usno ? True : False;
    rig.ctx.timeSettings.zoneOffset = c.zone;
    rig.ctx.timeSettings.daylightSaving = c.daylight;
    std::mt19937 random(seed ^ 0x5eed);
    // Each line in pieces within its second, the last (its on-time bytes)
    // on the second.
    std::vector<MonoTime> onTime(c.lines.size());
    rig.view.onStatus["Synchronizing"] = [&] {
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            const QByteArray &bytes = c.lines[k].bytes;
            onTime[k] = rig.time.monotonic() + std::chrono::seconds(k + 1);
            MonoTime at = onTime[k] - 900ms;
            for (qsizetype from = 0; from < bytes.size();) {
                const qsizetype length = std::uniform_int_distribution<qsizetype>(1, 12)(random);
                const bool last = from + length >= bytes.size();
                at = last ? onTime[k]
                          : at + std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 40)(random));
                if (at > onTime[k])
                    at = onTime[k];
                const QByteArray piece = bytes.mid(from, length);
                rig.time.at(at, [&rig, piece] { rig.port.receive(piece); });
                from += length;
            }
        }
    };

    RunSyncSession(rig.ctx);

    bool allSound = true;
    for (const Line &line : c.lines)
        allSound = allSound && !line.damaged;
    if (allSound) {
        ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    }
    if (rig.ctx.session.state != StateReceived) {
        EXPECT_EQ(rig.ctx.session.state, StateFailed);
        EXPECT_FALSE(rig.ctx.session.received.decodedDateTime.isValid());
        return;
    }
    received = true;

    // The line whose on-time bytes arrived at the marker instant reported,
    // the second placed where it began on the line.
    const ReceivedTime &got = rig.ctx.session.received;
    ASSERT_TRUE(got.markerArrival.has_value());
    const MonoTime lateness = rig.characterLateness(c.usno ? UsnoService() : NistService());
    std::size_t used = c.lines.size();
    for (std::size_t k = 0; k < c.lines.size(); ++k) {
        if (onTime[k] - lateness == *got.markerArrival)
            used = k;
    }
    ASSERT_LT(used, c.lines.size()) << "the marker instant is no line's";
    damagedLineUsed = c.lines[used].damaged;
    const QDateTime sent = QDateTime::fromSecsSinceEpoch(c.lines[used].sent.secondsSinceEpoch(), Qt::UTC);
    EXPECT_EQ(got.markerUtc, sent) << "a second off the line whose marker it is";

    const QString timeCode = rig.ctx.session.timeCode;
    EXPECT_TRUE(c.lines[used].bytes.contains(timeCode.toLatin1())) << timeCode.toStdString();
    const std::string code = timeCode.toLatin1().toStdString();
    const std::optional<CivilTime> named = c.usno ? ReferenceUsnoLine(code) : ReferenceNistLine(code);
    ASSERT_TRUE(named.has_value()) << "a line that names no time was accepted: " << code;
    EXPECT_EQ(named->text(), c.lines[used].sent.text());

    const QDateTime local = sent.addSecs(3600 * (c.zone + (c.daylight == 1 ? 1 : 0)));
    EXPECT_EQ(got.decodedDateTime.date(), local.date()) << code;
    EXPECT_EQ(got.decodedDateTime.time(), local.time()) << code;
}

TEST(ReceivedTime, IsAlwaysTheTimeOfTheLineWhoseMarkerItIs)
{
    int damagedButUsed = 0;
    int rejected = 0;
    for (unsigned seed = 1; seed <= 10000; ++seed) {
        bool received = false;
        bool damagedLineUsed = false;
        RunCase(seed, received, damagedLineUsed);
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
        rejected += received ? 0 : 1;
        damagedButUsed += damagedLineUsed ? 1 : 0;
    }
    // The cases reach both sides of the question: damaged lines that still
    // name their time (an edit in a field that is no part of it), and calls
    // that get no sound second.
    EXPECT_GT(damagedButUsed, 0);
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
