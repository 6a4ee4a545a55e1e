// The record as tocksmith-sync --history prints it: the table with the drift
// under it, and the JSON and CSV that other programs read back.
#include "driftestimate.h"
#include "fedcalls.h"
#include "historyexport.h"
#include "historymodel.h"
#include "metricsfile.h"
#include "simulatedcalls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <gtest/gtest.h>

using namespace tocksmith;

namespace {

const QDateTime kFirst(QDate(2026, 11, 16), QTime(0, 23, 5), Qt::UTC);

CallEntry Call(int day, ClockAction clock, std::optional<double> offset, const QString &failure = {})
{
    CallEntry call;
    call.start = kFirst.addDays(day);
    call.service = "NIST";
    call.number = "13034944774";
    call.ok = offset.has_value();
    call.result = call.ok ? call.start.addSecs(-5 * 3600).toString("yyyy-MM-dd HH:mm:ss") : failure;
    call.offsetSeconds = offset;
    call.calibrated = call.ok;
    call.samples = call.ok ? 5 : 0;
    call.clock = clock;
    return call;
}

// A month of daily calls that set the clock, 0.432 s/day slow, the last two
// failed.
QList<CallEntry> Month()
{
    QList<CallEntry> calls;
    for (int day = 0; day < 28; ++day)
        calls << Call(day, ClockAction::Set, day == 0 ? 1.5 : 0.432);
    calls << Call(28, ClockAction::Left, std::nullopt, "Busy")
          << Call(29, ClockAction::Left, std::nullopt, "No Answer");
    return calls;
}

// Thousands of calls in a month would not fit the JSON; a few suffice.
QList<CallEntry> Short()
{
    return {Call(0, ClockAction::Set, 0.1), Call(1, test::FedTo({"chrony-sock"}), -0.0004),
            Call(2, ClockAction::Left, std::nullopt, R"(Modem said "NO CARRIER", then hung up)")};
}

TEST(HistoryText, TheNewestRowsThenTheDriftOfTheWholeRecord)
{
    const QList<CallEntry> calls = Month();

    const QString text = HistoryText(calls);

    // The first eight sets are not in the table but count for the drift.
    EXPECT_EQ(text,
              HistoryTable(calls.mid(calls.size() - kHistoryRows)) + "\n"
                  + "Drift: 0.432 s/day slow (5.00 ppm), on 28 calls that set the clock\n"
                  + "Last good call: 2026-12-13 00:23:05 UTC\n");
    EXPECT_EQ(HistoryText({}),
              "No calls recorded.\n\n"
              "Drift: not known yet; it takes two calls that set the clock, an hour or more apart\n"
              "Last good call: none\n");
}

TEST(HistoryJson, EveryCallAsItsRecordLineWithTheDrift)
{
    const struct {
        const char *name;
        QList<CallEntry> calls;
    } cases[] = {{"month", Month()}, {"short", Short()}, {"empty", {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(HistoryJson(c.calls), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonObject root = document.object();

        const QJsonArray calls = root["calls"].toArray();
        ASSERT_EQ(calls.size(), c.calls.size());
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const QByteArray line = QJsonDocument(calls[i].toObject()).toJson(QJsonDocument::Compact);
            EXPECT_EQ(ParseCallEntryLine(line), c.calls[i]) << line.toStdString();
        }
        const DriftEstimate drift = EstimateDrift(c.calls);
        const QJsonObject figures = root["drift"].toObject();
        EXPECT_EQ(figures["secondsPerDay"].isNull(), !drift.secondsPerDay);
        EXPECT_EQ(figures["ppm"].isNull(), !drift.secondsPerDay);
        EXPECT_NEAR(figures["secondsPerDay"].toDouble(), drift.secondsPerDay.value_or(0), 1e-6);
        EXPECT_NEAR(figures["ppm"].toDouble(), drift.ppm().value_or(0), 1e-6);
        EXPECT_EQ(figures["calls"].toInt(-1), drift.calls);
        EXPECT_EQ(figures["intervals"].toInt(-1), drift.intervals);
        EXPECT_NEAR(figures["days"].toDouble(-1), drift.days, 1e-6);
        if (drift.lastGoodCall) {
            EXPECT_EQ(root["lastGoodCall"].toString(), drift.lastGoodCall->toString(Qt::ISODate));
        } else {
            EXPECT_TRUE(root["lastGoodCall"].isNull());
        }
    }
    EXPECT_NEAR(QJsonDocument::fromJson(HistoryJson(Month()))["drift"]["secondsPerDay"].toDouble(), 0.432,
                1e-9);
}

// Numbers keep the C locale's point whatever the user's locale, and text
// holding commas or quotes stays one field.
TEST(HistoryCsv, OneLinePerCallWithTheCLocaleAndQuotedText)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QByteArray csv = HistoryCsv(Short());
    QLocale::setDefault(QLocale::c());

    EXPECT_EQ(
        csv,
        "start,service,number,ok,result,offset,calibrated,samples,clock\n"
        "2026-11-16T00:23:05Z,NIST,13034944774,true,2026-11-15 19:23:05,0.100000,true,5,set\n"
        "2026-11-17T00:23:05Z,NIST,13034944774,true,2026-11-16 19:23:05,-0.000400,true,5,fed to chrony\n"
        "2026-11-18T00:23:05Z,NIST,13034944774,false,\"Modem said \"\"NO CARRIER\"\", then hung up\",,"
        "false,0,left\n");
    EXPECT_EQ(HistoryCsv({}), "start,service,number,ok,result,offset,calibrated,samples,clock\n");
}

// Once the record holds a skipped or cancelled run, the CSV tells each line's
// kind in a last column; a skipped run, no call, neither succeeded nor
// failed.
TEST(HistoryCsv, AKindColumnOnceTheRecordHoldsSkippedOrCancelledRuns)
{
    CallEntry cancelled = Call(1, ClockAction::Left, std::nullopt, "Session Cancelled");
    cancelled.kind = EntryKind::Cancelled;
    CallEntry skipped = Call(2, ClockAction::Left, std::nullopt, "chronyd is synchronised to 192.168.1.10");
    skipped.kind = EntryKind::Skipped;
    EXPECT_EQ(
        HistoryCsv({Call(0, ClockAction::Set, 0.1), cancelled, skipped}),
        "start,service,number,ok,result,offset,calibrated,samples,clock,kind\n"
        "2026-11-16T00:23:05Z,NIST,13034944774,true,2026-11-15 19:23:05,0.100000,true,5,set,call\n"
        "2026-11-17T00:23:05Z,NIST,13034944774,false,Session Cancelled,,false,0,left,cancelled\n"
        "2026-11-18T00:23:05Z,NIST,13034944774,,chronyd is synchronised to 192.168.1.10,,,,left,skipped\n");
    const QJsonArray json = QJsonDocument::fromJson(HistoryJson({cancelled, skipped}))["calls"].toArray();
    EXPECT_EQ(json[0]["kind"].toString(), "cancelled");
    EXPECT_EQ(json[1]["kind"].toString(), "skipped");
}

// Skipped runs and cancelled calls are drawn and counted apart from the
// failures: neither says the modem path failed.
TEST(HistoryWindowModel, SkippedAndCancelledRunsApartFromFailures)
{
    CallEntry cancelled = Call(2, ClockAction::Left, std::nullopt, "Session Cancelled");
    cancelled.kind = EntryKind::Cancelled;
    CallEntry skipped = Call(3, ClockAction::Left, std::nullopt, "chronyd is synchronised to 192.168.1.10");
    skipped.kind = EntryKind::Skipped;
    CallEntry skippedAgain = skipped;
    skippedAgain.start = skipped.start.addDays(1);
    const QList<CallEntry> calls = {Call(0, ClockAction::Set, 0.1),
                                    Call(1, ClockAction::Left, std::nullopt, "Busy"), cancelled, skipped,
                                    skippedAgain};
    const HistoryView view = MakeHistoryView(calls, QTimeZone::utc());

    EXPECT_EQ(view.callsText,
              "3 calls since 2026-11-16: 1 good, 1 failed, 1 cancelled; 2 runs skipped, no call needed");
    QMap<HistoryMark, int> marks;
    for (const HistorySeries &series : view.series)
        marks[series.mark] = int(series.points.size());
    EXPECT_EQ(marks[HistoryMark::Failed], 1);
    EXPECT_EQ(marks[HistoryMark::Cancelled], 1);
    EXPECT_EQ(marks[HistoryMark::Skipped], 2);
    // Along the foot of the chart, with what they were.
    const HistoryPoint &skip = view.seriesOf(HistoryMark::Skipped).points.first();
    EXPECT_EQ(skip.at.y(), view.failureLevel);
    EXPECT_EQ(skip.toolTip,
              "2026-11-19 00:23:05 UTC\nNo call needed: chronyd is synchronised to 192.168.1.10");
    EXPECT_EQ(view.seriesOf(HistoryMark::Cancelled).points.first().toolTip,
              "2026-11-18 00:23:05 UTC\nCancelled: hung up before the time came");
}

// The time axis' labels fit the span: hours within a day, dates with hours
// over a few days, dates over a month; every label differs from the one
// before, and the ticks fall on whole hours or days of the zone shown.
TEST(HistoryWindowModel, TimeAxisLabelsFitTheSpan)
{
    const QTimeZone zone = QTimeZone::utc();
    const QDateTime noon(QDate(2027, 1, 2), QTime(12, 0), Qt::UTC);
    const struct {
        const char *name;
        QDateTime first;
        QDateTime last;
        QString format;
    } cases[] = {
        {"one call", noon, noon, "HH:mm"},
        {"a morning", noon.addSecs(-4 * 3600), noon, "HH:mm"},
        {"a day", noon.addSecs(-12 * 3600), noon.addSecs(11 * 3600), "d MMM HH:mm"},
        {"two days", noon, noon.addDays(2), "d MMM HH:mm"},
        {"a week", noon, noon.addDays(7), "d MMM"},
        {"a month", noon, noon.addDays(30), "d MMM"},
        {"two years", noon, noon.addDays(730), "MMM yyyy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HistoryView view;
        const qint64 margin =
            std::max<qint64>(6 * 3600 * 1000,
                             (c.last.toMSecsSinceEpoch() - c.first.toMSecsSinceEpoch()) * 3 / 100);
        SetTimeAxis(view, c.first.toMSecsSinceEpoch() - margin, c.last.toMSecsSinceEpoch() + margin, zone);
        EXPECT_EQ(view.timeFormat, c.format);
        EXPECT_LE(view.fromMs, c.first.toMSecsSinceEpoch() - margin);
        EXPECT_GE(view.toMs, c.last.toMSecsSinceEpoch() + margin);
        ASSERT_GE(view.timeTicks, 2);
        EXPECT_LE(view.timeTicks, 8);
        QStringList labels;
        const qint64 step = (view.toMs - view.fromMs) / (view.timeTicks - 1);
        for (int i = 0; i < view.timeTicks; ++i)
            labels << QDateTime::fromMSecsSinceEpoch(view.fromMs + i * step, zone).toString(view.timeFormat);
        for (int i = 1; i < labels.size(); ++i)
            EXPECT_NE(labels[i], labels[i - 1]) << labels.join(" | ").toStdString();
        if (view.timeFormat.contains("HH")) {
            EXPECT_EQ(view.fromMs % (3600 * 1000), 0) << "ticks on whole hours";
        }
    }
}

// Each call is drawn in the series of what it did with the clock; a call
// that fed a daemon, either one, is not drawn as one that only measured.
TEST(HistoryWindowModel, EachCallInTheSeriesOfWhatItDidWithTheClock)
{
    const QList<CallEntry> calls = {Call(0, ClockAction::Set, 0.1), Call(1, ClockAction::Left, 0.2),
                                    Call(2, test::FedTo({"chrony-sock"}), 0.3),
                                    Call(3, test::FedTo({"ntp-shm"}), 0.4),
                                    Call(4, ClockAction::Left, std::nullopt, "Busy")};
    const HistoryView view = MakeHistoryView(calls, QTimeZone::utc());

    // A failure has no offset: it is marked at the foot of the chart.
    QMap<QString, QList<double>> offsets;
    for (const HistorySeries &series : view.series)
        for (const HistoryPoint &point : series.points)
            offsets[series.name] << (series.mark == HistoryMark::Failed ? 0.0 : point.at.y());
    const QMap<QString, QList<double>> expected = {{"Set the clock", {0.1}},
                                                   {"Measured only", {0.2}},
                                                   {"Fed to chrony", {0.3}},
                                                   {"Fed to NTP shared memory", {0.4}},
                                                   {"Failed", {0.0}}};
    EXPECT_EQ(offsets, expected);
}

// The chart has a series for each kind of sink, from the table, in its
// order; a call that fed several kinds is drawn as the first it fed, and
// its hover text names each.
TEST(HistoryWindowModel, ACallThatFedSeveralKindsIsDrawnAsTheFirstAndNamesEach)
{
    const HistoryView view = MakeHistoryView({Call(0, ClockAction::Set, 0.1),
                                              Call(1, test::FedTo({"ntp-shm", "chrony-sock"}), 0.3)},
                                             QTimeZone::utc());

    QList<const SinkKind *> fedSeries;
    for (const HistorySeries &series : view.series) {
        if (series.mark == HistoryMark::Fed) {
            fedSeries << series.sink;
            EXPECT_EQ(series.name, QLatin1String(series.sink->legend));
        }
    }
    QList<const SinkKind *> table;
    for (const SinkKind &kind : SinkKinds())
        table << &kind;
    EXPECT_EQ(fedSeries, table);
    const QList<HistoryPoint> &chrony = view.seriesOf(HistoryMark::Fed, SinkKindNamed(u"chrony-sock")).points;
    ASSERT_EQ(chrony.size(), 1);
    EXPECT_EQ(chrony[0].at.y(), 0.3);
    EXPECT_TRUE(
        chrony[0].toolTip.endsWith("; 5 samples\nFed to chrony\nFed to an NTP daemon's shared memory"))
        << chrony[0].toolTip.toStdString();
    EXPECT_TRUE(view.seriesOf(HistoryMark::Fed, SinkKindNamed(u"ntp-shm")).points.isEmpty());
}

// On a month of simulated calls the window, the console's three forms and
// the metrics file give one drift and one last good call.
TEST(History, EveryFormGivesTheSameFiguresOnAMonthOfCalls)
{
    const QList<CallEntry> calls = test::SimulatedMonthOfCalls();
    const DriftEstimate drift = EstimateDrift(calls);
    ASSERT_TRUE(drift.secondsPerDay && drift.lastGoodCall);
    const QString driftLine = "Drift: 0.432 s/day slow (5.00 ppm), on 29 calls that set the clock";
    const QString lastGoodLine =
        "Last good call: " + drift.lastGoodCall->toString("yyyy-MM-dd HH:mm:ss") + " UTC";

    const HistoryView window = MakeHistoryView(calls, QTimeZone::utc());
    EXPECT_EQ(window.driftText, driftLine);
    EXPECT_EQ(window.lastGoodText, lastGoodLine);
    EXPECT_TRUE(HistoryText(calls).endsWith("\n\n" + driftLine + "\n" + lastGoodLine + "\n"));

    const QJsonObject json = QJsonDocument::fromJson(HistoryJson(calls)).object();
    EXPECT_EQ(json["drift"]["secondsPerDay"].toDouble(),
              QString::number(*drift.secondsPerDay, 'f', 6).toDouble());
    EXPECT_EQ(json["drift"]["calls"].toInt(), 29);
    EXPECT_EQ(json["lastGoodCall"].toString(), drift.lastGoodCall->toString(Qt::ISODate));

    const QByteArray metrics = MetricsText(calls);
    EXPECT_TRUE(metrics.contains("\ntocksmith_drift_seconds_per_day "
                                 + QByteArray::number(*drift.secondsPerDay, 'f', 6) + "\n"))
        << metrics.toStdString();
    EXPECT_TRUE(metrics.contains("\ntocksmith_drift_calls 29\n"));
    EXPECT_TRUE(metrics.contains("\ntocksmith_last_success_timestamp_seconds "
                                 + QByteArray::number(drift.lastGoodCall->toSecsSinceEpoch()) + "\n"));
}

} // namespace
