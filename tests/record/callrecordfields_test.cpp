// What calls.log keeps beside a call's result: the service's time of its
// start, for a call made while the system clock was wrong, and the samples a
// time daemon took, whether or not the call got its time; what reading the
// record refuses; and how the table shows what a hand or a damaged file put
// in it.
#include "callrecord.h"
#include "fedcalls.h"
#include "historymodel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace tocksmith {
// As its line reads (callrecord_test.cpp).
void PrintTo(const CallEntry &entry, std::ostream *os);
} // namespace tocksmith

using namespace tocksmith;

namespace {

// A call that set the clock while it read five years ahead.
CallEntry SetWhileAhead()
{
    CallEntry entry;
    entry.start = QDateTime(QDate(2031, 12, 16), QTime(7, 11, 46), Qt::UTC);
    entry.serviceStart = QDateTime(QDate(2026, 12, 16), QTime(7, 11, 46), Qt::UTC);
    entry.service = "NIST";
    entry.number = "13034944774";
    entry.ok = true;
    entry.result = "2026-12-16 02:11:47";
    entry.offsetSeconds = double(entry.start.secsTo(*entry.serviceStart));
    entry.calibrated = true;
    entry.samples = 5;
    entry.clock = ClockAction::Set;
    return entry;
}

// A call that fed chronyd eight samples, then failed.
CallEntry FailedAfterFeeding()
{
    CallEntry entry;
    entry.start = QDateTime(QDate(2026, 12, 17), QTime(0, 23, 5), Qt::UTC);
    entry.service = "USNO";
    entry.number = "12027621594";
    entry.result = "Unable To Synchronize Data With USNO";
    entry.samplesSent = 8;
    entry.clock = test::FedTo({"chrony-sock"});
    return entry;
}

} // namespace

TEST(CallRecordFields, TheServicesStartAndTheSamplesSentReadBackAndOlderLinesStillRead)
{
    const QByteArray ahead = CallEntryLine(SetWhileAhead());
    EXPECT_TRUE(ahead.startsWith(R"({"start":"2031-12-16T07:11:46Z","serviceStart":"2026-12-16T07:11:46Z",)"))
        << ahead.toStdString();
    EXPECT_FALSE(ahead.contains("samplesSent")) << "it fed no daemon";
    EXPECT_EQ(ParseCallEntryLine(ahead), SetWhileAhead());
    EXPECT_EQ(SetWhileAhead().when(), *SetWhileAhead().serviceStart);

    // Nothing the daemon took is hidden, and nothing is said to have been
    // used that was not.
    const QByteArray fed = CallEntryLine(FailedAfterFeeding());
    EXPECT_TRUE(fed.contains(R"("ok":false,)")) << fed.toStdString();
    EXPECT_TRUE(fed.contains(R"("samples":0,"samplesSent":8,"clock":"fed to chrony")")) << fed.toStdString();
    EXPECT_FALSE(fed.contains("serviceStart")) << "a failed call found no offset";
    EXPECT_EQ(ParseCallEntryLine(fed), FailedAfterFeeding());
    const HistoryView view = MakeHistoryView({FailedAfterFeeding()}, QTimeZone::utc());
    EXPECT_EQ(
        view.seriesOf(HistoryMark::Failed).points.value(0).toolTip,
        "2026-12-17 00:23:05 UTC\nFailed: Unable To Synchronize Data With USNO\n8 samples fed to chrony");

    // A line of a version before either: its start is the best time known.
    const std::optional<CallEntry> old = ParseCallEntryLine(
        R"({"start":"2026-12-16T07:11:46Z","service":"NIST","number":"13034944774","ok":true,)"
        R"("result":"2026-12-16 02:11:47","offset":0.412600,"calibrated":true,"samples":12,"clock":"set"})");
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->serviceStart.has_value());
    EXPECT_FALSE(old->samplesSent.has_value());
    EXPECT_EQ(old->when(), old->start);
}

// An offset no clock can have (written by hand, by a damaged file or another
// program) would make every figure and axis made from the record infinite
// or absurd: its line is refused as a torn one is, and the rest reads.
TEST(CallRecordFields, OffsetsNoClockCanHaveAreRefusedWhenRead)
{
    // Each a call of its own second: lines of one start, service and number
    // are one call.
    int second = 10;
    const auto head = [&second] {
        return R"({"start":"2026-12-16T07:11:)" + QByteArray::number(second++) + R"(Z",)";
    };
    const QByteArray tail = R"("service":"NIST","number":"1","ok":true,"result":"x","calibrated":true,)"
                            R"("samples":5,"clock":"set"})";
    const struct {
        const char *name;
        QByteArray fields;
        bool read;
    } cases[] = {
        {"an ordinary offset", R"("offset":0.4126,)", true},
        {"a clock that started at 1970", R"("offset":1797405106,)", true},
        {"more than a century", R"("offset":3.2e9,)", false},
        {"the largest double", R"("offset":1e308,)", false},
        {"beyond it (infinite)", R"("offset":1e999,)", false},
        {"minus infinity", R"("offset":-1e999,)", false},
        {"a service start within reason", R"("serviceStart":"2021-12-16T07:11:30Z","offset":-157766400,)",
         true},
        {"a service start two centuries off", R"("serviceStart":"2226-12-16T07:11:30Z","offset":0.4,)",
         false},
        {"a service start that is no time", R"("serviceStart":"soon","offset":0.4,)", false},
    };
    QTemporaryDir dir;
    const CallRecord record(dir.path());
    QByteArray file;
    int readable = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray line = head() + c.fields + tail;
        EXPECT_EQ(ParseCallEntryLine(line).has_value(), c.read) << line.toStdString();
        file += line + '\n';
        readable += c.read ? 1 : 0;
    }
    QFile out(record.path());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    const QList<CallEntry> calls = record.readLast(kHistoryRows).entries;
    ASSERT_EQ(calls.size(), readable);
    const HistoryView view = MakeHistoryView(calls, QTimeZone::utc());
    EXPECT_TRUE(std::isfinite(view.lowest) && std::isfinite(view.highest) && std::isfinite(view.offsetStep));
    EXPECT_GT(view.offsetStep, 0);
}

// A record is text from a file anyone with the folder's rights may edit: an
// escape sequence or a carriage return in it must not act on the terminal
// that --history prints to.
TEST(CallRecordFields, TheTableShowsControlCharactersEscaped)
{
    CallEntry call = FailedAfterFeeding();
    call.number = QStringLiteral("555\a0123");
    call.result = QStringLiteral("No Carrier\r\x1b[2J\x1b]0;owned\x07 é\u009b");
    const QString table = HistoryTable({call});

    for (const QChar c : table)
        EXPECT_TRUE(c == u'\n' || c.category() != QChar::Other_Control)
            << "U+" << std::hex << int(c.unicode());
    EXPECT_TRUE(table.contains(QStringLiteral("555\\x070123"))) << table.toStdString();
    EXPECT_TRUE(table.contains(QStringLiteral("failed: No Carrier\\x0d\\x1b[2J\\x1b]0;owned\\x07 é\\x9b")))
        << table.toStdString();
}

// The history's axis and its hover texts go by the service's time: one call
// made while the clock read years ahead does not stretch the axis over them.
TEST(CallRecordFields, TheHistoryAxisGoesByTheServicesTime)
{
    CallEntry next = SetWhileAhead();
    next.start = next.serviceStart->addDays(1);
    next.serviceStart = next.start;
    next.offsetSeconds = 0.43;
    const HistoryView view = MakeHistoryView({SetWhileAhead(), next}, QTimeZone::utc());

    EXPECT_LT(view.toMs - view.fromMs, qint64(3) * 86400 * 1000);
    const HistoryPoint &first = view.seriesOf(HistoryMark::ClockSet).points.value(0);
    EXPECT_EQ(qint64(first.at.x()), SetWhileAhead().serviceStart->toMSecsSinceEpoch());
    EXPECT_TRUE(first.toolTip.startsWith("2026-12-16 07:11:46 UTC")) << first.toolTip.toStdString();
    EXPECT_TRUE(view.callsText.startsWith("2 calls since 2026-12-16")) << view.callsText.toStdString();
}
