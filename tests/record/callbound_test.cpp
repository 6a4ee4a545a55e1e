// What the record keeps of a call's bound, and where it shows: its field in
// calls.log (a line without it, as older versions wrote, still reads), the
// history's table, JSON and CSV, which keep the columns an older record
// had, the history window's hover texts, and the metrics file.
#include "callrecord.h"
#include "historyexport.h"
#include "historymodel.h"
#include "metricsfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tocksmith;

namespace {

const QDateTime kBoundStart(QDate(2026, 12, 16), QTime(7, 11, 46), Qt::UTC);

CallEntry GoodWithBound(int day, bool calibrated, std::optional<double> boundMs)
{
    CallEntry call;
    call.start = kBoundStart.addDays(day);
    call.service = "NIST";
    call.number = "13034944774";
    call.ok = true;
    call.result = "2026-12-16 02:11:47";
    call.offsetSeconds = 0.4126;
    call.calibrated = calibrated;
    call.samples = calibrated ? 3 : 6;
    call.clock = ClockAction::Set;
    call.uncertaintyMs = boundMs;
    return call;
}

CallEntry FailedWithoutBound(int day)
{
    CallEntry call;
    call.start = kBoundStart.addDays(day);
    call.service = "NIST";
    call.number = "13034944774";
    call.result = "failed: Busy";
    return call;
}

// A line of the version before the bound: the same line as a call without one.
const char kLineBeforeTheBound[] =
    R"({"start":"2026-12-16T07:11:46Z","service":"NIST","number":"13034944774","ok":true,)"
    R"("result":"2026-12-16 02:11:47","offset":0.412600,"calibrated":true,"samples":3,"clock":"set"})";

} // namespace

TEST(CallBound, CallsLogKeepsItAndStillReadsLinesWithout)
{
    const QByteArray line = CallEntryLine(GoodWithBound(0, true, 2.1749));
    EXPECT_TRUE(line.endsWith(R"("clock":"set","uncertaintyMs":2.17})")) << line.toStdString();
    const std::optional<CallEntry> read = ParseCallEntryLine(line);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->uncertaintyMs);
    EXPECT_DOUBLE_EQ(*read->uncertaintyMs, 2.17);

    // Without a bound the line is byte for byte what the older version wrote.
    EXPECT_EQ(CallEntryLine(GoodWithBound(0, true, std::nullopt)), kLineBeforeTheBound);
    const std::optional<CallEntry> older = ParseCallEntryLine(kLineBeforeTheBound);
    ASSERT_TRUE(older);
    EXPECT_FALSE(older->uncertaintyMs.has_value());
    EXPECT_EQ(*older, GoodWithBound(0, true, std::nullopt));

    // A bound no call can have is dropped, and the call still reads.
    const std::optional<CallEntry> negative = ParseCallEntryLine(
        QByteArray(kLineBeforeTheBound).replace(R"("clock":"set"})", R"("clock":"set","uncertaintyMs":-3})"));
    ASSERT_TRUE(negative);
    EXPECT_FALSE(negative->uncertaintyMs.has_value());
}

TEST(CallBound, TheHistoryShowsItBesideTheOffsetOnceTheRecordHasOne)
{
    const QList<CallEntry> calls{GoodWithBound(0, true, std::nullopt), GoodWithBound(1, true, 2.17),
                                 GoodWithBound(2, false, 155.74), FailedWithoutBound(3)};

    const QString table = HistoryTable(calls);
    const QStringList rows = table.split(u'\n');
    ASSERT_GE(rows.size(), 5) << table.toStdString();
    EXPECT_TRUE(rows[0].contains(QStringLiteral("Offset (s)  Bound (ms)  Calibrated")))
        << table.toStdString();
    // Right-aligned under its header, "-" where a call has none.
    EXPECT_TRUE(rows[1].contains(QStringLiteral("+0.413           -  yes"))) << table.toStdString();
    EXPECT_TRUE(rows[2].contains(QStringLiteral("+0.413         2.2  yes"))) << table.toStdString();
    EXPECT_TRUE(rows[3].contains(QStringLiteral("+0.413       155.7  no"))) << table.toStdString();
    EXPECT_TRUE(rows[4].contains(QStringLiteral("-           -  no"))) << table.toStdString();
    EXPECT_FALSE(HistoryTable({GoodWithBound(0, true, std::nullopt)}).contains(QStringLiteral("Bound")));

    const QJsonArray json = QJsonDocument::fromJson(HistoryJson(calls))["calls"].toArray();
    EXPECT_FALSE(json[0].toObject().contains("uncertaintyMs"));
    EXPECT_DOUBLE_EQ(json[1]["uncertaintyMs"].toDouble(), 2.17);
    EXPECT_DOUBLE_EQ(json[2]["uncertaintyMs"].toDouble(), 155.74);
    EXPECT_FALSE(json[3].toObject().contains("uncertaintyMs"));

    // The CSV's new column comes last, so no column moves from where an
    // older record had it.
    EXPECT_EQ(HistoryCsv(calls),
              "start,service,number,ok,result,offset,calibrated,samples,clock,uncertaintyMs\n"
              "2026-12-16T07:11:46Z,NIST,13034944774,true,2026-12-16 02:11:47,0.412600,true,3,set,\n"
              "2026-12-17T07:11:46Z,NIST,13034944774,true,2026-12-16 02:11:47,0.412600,true,3,set,2.17\n"
              "2026-12-18T07:11:46Z,NIST,13034944774,true,2026-12-16 02:11:47,0.412600,false,6,set,155.74\n"
              "2026-12-19T07:11:46Z,NIST,13034944774,false,failed: Busy,,false,0,left,\n");
    EXPECT_FALSE(HistoryCsv({GoodWithBound(0, true, std::nullopt)}).contains("uncertaintyMs"));

    // The history window's hover text, rounded up as the main window shows it.
    const HistoryView view = MakeHistoryView(calls, QTimeZone::utc());
    const QList<HistoryPoint> &set = view.seriesOf(HistoryMark::ClockSet).points;
    ASSERT_EQ(set.size(), 3);
    EXPECT_TRUE(set[0].toolTip.contains(QStringLiteral("Clock was 0.413 s slow; line calibrated")))
        << set[0].toolTip.toStdString();
    EXPECT_TRUE(
        set[1].toolTip.contains(QStringLiteral("Clock was 0.413 s slow, \u00b1 3 ms; line calibrated")))
        << set[1].toolTip.toStdString();
    EXPECT_TRUE(
        set[2].toolTip.contains(QStringLiteral("Clock was 0.413 s slow, \u00b1 156 ms; line not calibrated")))
        << set[2].toolTip.toStdString();
}

TEST(CallBound, TheMetricsGiveTheLastGoodCallsBoundInSeconds)
{
    const auto gauge = [](const QByteArray &text, const char *name) -> std::optional<double> {
        for (const QByteArray &line : text.split('\n')) {
            if (line.startsWith(QByteArray(name) + ' '))
                return line.mid(qstrlen(name) + 1).toDouble();
        }
        return std::nullopt;
    };
    // A failure after it leaves the good call's figures.
    const QByteArray text =
        MetricsText({GoodWithBound(0, false, 155.74), GoodWithBound(1, true, 2.17), FailedWithoutBound(2)});
    EXPECT_EQ(gauge(text, "tocksmith_last_uncertainty_seconds"), 0.00217);
    EXPECT_EQ(gauge(text, "tocksmith_last_calibrated"), 1);
    EXPECT_TRUE(text.contains("# TYPE tocksmith_last_uncertainty_seconds gauge\n"));
    // None recorded (an older version's call): no gauge, rather than a 0 that
    // would read as a perfect call.
    EXPECT_FALSE(
        gauge(MetricsText({GoodWithBound(0, true, std::nullopt)}), "tocksmith_last_uncertainty_seconds"));
}
