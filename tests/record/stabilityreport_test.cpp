// The clock's stability and predicted error as --history prints them, as
// its JSON holds them and as the history window draws them: one estimate,
// the same figures in each form, and what each says while nothing is known.
#include "historyexport.h"
#include "simulatedcalls.h"
#include "stabilityreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tocksmith;

namespace {

// A parse error fails the test without ending it: the null document then gives an empty object,
// and the lookups that follow find undefined values instead of crashing.
QJsonObject Json(const QList<CallEntry> &calls, const QDateTime &now)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(HistoryJson(calls, now), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

TEST(StabilityReport, EveryFormGivesTheSameFiguresOnAMonthOfCalls)
{
    const QList<CallEntry> calls = test::SimulatedMonthOfCalls();
    // Half a day past the last call, so the prediction has to reach beyond the end of the record.
    const QDateTime now = calls.last().when().addSecs(12 * 3600);
    const ClockStability stability = EstimateStability(calls);
    const PredictedError prediction = PredictError(calls, now);
    // Fatal checks, because allan[0] and the dereferenced offset and bound below need them to be
    // there.
    ASSERT_FALSE(stability.allan.isEmpty());
    ASSERT_TRUE(prediction.offsetSeconds && prediction.boundSeconds) << prediction.unknown.toStdString();

    // The window's series: each interval at its middle, σ in ppm against τ in days.
    const StabilityView view = MakeStabilityView(calls, now);
    ASSERT_EQ(view.frequency.size(), stability.frequencies.size());
    const FrequencyInterval &first = stability.frequencies.first();
    // For an interval from 0:00 to 24:00 the point lies at 12:00, 43,200,000 ms after the start.
    // The cast drops any half millisecond, as the integer division on the other side does.
    EXPECT_EQ(qint64(view.frequency[0].x()),
              first.from.toMSecsSinceEpoch() + first.from.msecsTo(first.to) / 2);
    EXPECT_EQ(view.frequency[0].y(), first.ppm);
    ASSERT_EQ(view.allan.size(), stability.allan.size());
    // A τ of 172,800 s becomes 2 days, and a deviation of 5e-8 becomes 0.05 ppm.
    EXPECT_DOUBLE_EQ(view.allan[0].tauDays, stability.allan[0].tauSeconds / 86400);
    EXPECT_DOUBLE_EQ(view.allan[0].ppm, stability.allan[0].deviation * 1e6);
    EXPECT_LT(view.allan[0].lowPpm, view.allan[0].ppm);
    EXPECT_GT(view.allan[0].highPpm, view.allan[0].ppm);
    EXPECT_TRUE(view.allanEmptyText.isEmpty());
    EXPECT_TRUE(view.wanderText.startsWith("Between calls the clock wanders about "))
        << view.wanderText.toStdString();

    // The console: after the drift, the wander, the newest intervals, σ(τ), the prediction.
    const QString text = HistoryText(calls, now);
    // The text made without a time must be the exact start of the text made with one, so the two
    // cannot drift apart.
    EXPECT_TRUE(text.startsWith(HistoryText(calls) + "\n" + view.wanderText + "\n"
                                + "Frequency between calls (ppm; positive: the clock ran slow):\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n" + PredictedErrorText(prediction) + "\n")) << text.toStdString();
    const FrequencyInterval &newest = stability.frequencies.last();
    // The first arg call fills %1 and %2 with the times and leaves %3 to the second, which pads
    // the number to nine characters: 5.0123 prints as four blanks and 5.012.
    EXPECT_TRUE(text.contains(
        QStringLiteral("  %1 to %2 UTC %3\n")
            .arg(newest.from.toString("yyyy-MM-dd HH:mm"), newest.to.toString("yyyy-MM-dd HH:mm"))
            .arg(newest.ppm, 9, 'f', 3)))
        << text.toStdString();
    // The trailing " to " limits the search to the start of an interval, so the same time
    // elsewhere in the text does no harm.
    EXPECT_FALSE(text.contains(first.from.toString("yyyy-MM-dd HH:mm") + " to "))
        << "only the newest intervals";
    EXPECT_TRUE(text.contains("\n  τ   1.0 days: σ ")) << text.toStdString();

    const QJsonObject json = Json(calls, now);
    const QJsonObject figures = json["stability"].toObject();
    EXPECT_EQ(figures["wander"].toString(), view.wanderText);
    // Unlike the console, the JSON holds every interval, oldest first, so index 0 is the one the
    // console leaves out.
    EXPECT_EQ(figures["frequencies"].toArray().size(), stability.frequencies.size());
    EXPECT_EQ(figures["frequencies"][0]["from"].toString(), first.from.toString(Qt::ISODate));
    // QJsonDocument writes a double with enough digits to read back the same value, so exact
    // comparison holds here and for the figures below.
    EXPECT_EQ(figures["frequencies"][0]["ppm"].toDouble(), first.ppm);
    const QJsonArray allan = figures["allan"].toArray();
    ASSERT_EQ(allan.size(), stability.allan.size());
    EXPECT_EQ(allan[0]["tauSeconds"].toDouble(), stability.allan[0].tauSeconds);
    EXPECT_EQ(allan[0]["deviation"].toDouble(), stability.allan[0].deviation);
    EXPECT_EQ(allan[0]["independentTerms"].toInt(), stability.allan[0].independentTerms);
    const QJsonObject predicted = json["predictedError"].toObject();
    EXPECT_EQ(predicted["offsetSeconds"].toDouble(), *prediction.offsetSeconds);
    EXPECT_EQ(predicted["boundSeconds"].toDouble(), *prediction.boundSeconds);
    EXPECT_EQ(predicted["since"].toString(), prediction.since->toString(Qt::ISODate));
    EXPECT_EQ(predicted["at"].toString(), now.toString(Qt::ISODate));
    EXPECT_EQ(predicted["text"].toString(), view.predictionText);
    EXPECT_FALSE(predicted.contains("unknown"));
    // The rest of the history is as before.
    EXPECT_EQ(json["calls"].toArray().size(), calls.size());
    EXPECT_EQ(json["drift"], QJsonDocument::fromJson(HistoryJson(calls))["drift"]);
}

TEST(StabilityReport, WhatIsNotKnownSaysWhy)
{
    const QDateTime now(QDate(2026, 12, 20), QTime(6, 0), Qt::UTC);
    // Three days of calls are enough for an offset but too few for its bound or for the Allan
    // deviation, so this case covers the half-known state.
    const QList<CallEntry> fewCalls = test::SimulatedMonthOfCalls({.days = 3});
    const struct {
        const char *name;
        QList<CallEntry> calls;
        bool offsetKnown;
        const char *predictionStart;
    } cases[] = {
        {"no calls", {}, false, "Predicted error now: not known; no call has measured the clock yet"},
        {"three days of calls", fewCalls, true, "Predicted error now: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StabilityView view = MakeStabilityView(c.calls, now);
        EXPECT_TRUE(view.allan.isEmpty());
        EXPECT_FALSE(view.allanEmptyText.isEmpty());
        EXPECT_TRUE(view.predictionText.startsWith(c.predictionStart)) << view.predictionText.toStdString();
        const QString text = HistoryText(c.calls, now);
        EXPECT_TRUE(text.contains("\n\nBetween calls: not known yet; it takes seven calls or more"))
            << text.toStdString();
        EXPECT_FALSE(text.contains("Allan deviation")) << text.toStdString();

        const QJsonObject json = Json(c.calls, now);
        EXPECT_TRUE(json["stability"]["allan"].toArray().isEmpty());
        // isNull is true for an explicit null but not for a missing key, so an unknown figure must
        // be present in the JSON as null.
        EXPECT_EQ(json["predictedError"]["offsetSeconds"].isNull(), !c.offsetKnown);
        EXPECT_TRUE(json["predictedError"]["boundSeconds"].isNull());
        // Required even where the offset is known, since the bound is still missing.
        EXPECT_FALSE(json["predictedError"]["unknown"].toString().isEmpty());
    }
}

} // namespace
