// The history window's stability page and its predicted error, read back
// from the charts' series and axes and the labels: a month of simulated
// calls, and a record too short to tell.
#include "driftestimate.h"
#include "historywindow.h"
#include "simulatedcalls.h"
#include "stabilitypanel.h"

#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tocksmith {
namespace {

QScatterSeries *Marks(QChart *chart)
{
    for (QAbstractSeries *series : chart->series()) {
        if (auto *marks = qobject_cast<QScatterSeries *>(series))
            return marks;
    }
    return nullptr;
}

std::unique_ptr<HistoryWindow> Open(const QString &dir, const QList<CallEntry> &calls, const QDateTime &now)
{
    const CallRecord record(dir);
    for (const CallEntry &call : calls)
        EXPECT_EQ(record.append(call), QString());
    auto window = std::make_unique<HistoryWindow>(dir);
    window->setTimeZone(QTimeZone::utc());
    window->setNow(now);
    window->show();
    window->showStability(true);
    return window;
}

TEST(HistoryStability, AMonthOfCallsDrawsTheRateAndSigmaOnLogAxesWithTheWordsAndThePrediction)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<CallEntry> month = test::SimulatedMonthOfCalls();
    const QDateTime now = month.last().when().addSecs(6 * 3600);
    const std::unique_ptr<HistoryWindow> window = Open(dir.path(), month, now);
    const QList<CallEntry> calls = CallRecord(dir.path()).readLast(kEveryCall).entries;
    const StabilityView expected = MakeStabilityView(calls, now);
    ASSERT_FALSE(expected.allan.isEmpty());

    EXPECT_EQ(window->findChild<QTabWidget *>(historywindow::controls::Pages)->currentWidget()->objectName(),
              historywindow::controls::Stability);
    EXPECT_EQ(window->findChild<QLabel *>(historywindow::controls::PredictedError)->text(),
              PredictedErrorText(PredictError(calls, now)));
    EXPECT_EQ(window->findChild<QLabel *>(stabilitypanel::controls::Wander)->text(), expected.wanderText);

    auto *panel = window->findChild<StabilityPanel *>(historywindow::controls::Stability);
    ASSERT_NE(panel, nullptr);
    QScatterSeries *rates = Marks(panel->frequencyChart());
    ASSERT_NE(rates, nullptr);
    EXPECT_EQ(rates->points(), expected.frequency);

    QScatterSeries *sigmas = Marks(panel->allanChart());
    ASSERT_NE(sigmas, nullptr);
    ASSERT_EQ(sigmas->count(), expected.allan.size());
    for (qsizetype i = 0; i < expected.allan.size(); ++i) {
        EXPECT_DOUBLE_EQ(sigmas->at(i).x(), expected.allan[i].tauDays);
        EXPECT_DOUBLE_EQ(sigmas->at(i).y(), expected.allan[i].ppm);
    }
    const auto *tau = qobject_cast<QLogValueAxis *>(panel->allanChart()->axes(Qt::Horizontal).value(0));
    const auto *sigma = qobject_cast<QLogValueAxis *>(panel->allanChart()->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(tau && sigma) << "σ(τ) on log–log axes";
    // Every mark and its 95 % bar inside the frame.
    for (const AllanChartPoint &point : expected.allan) {
        EXPECT_LT(tau->min(), point.tauDays);
        EXPECT_GT(tau->max(), point.tauDays);
        EXPECT_LE(sigma->min(), point.lowPpm);
        EXPECT_GE(sigma->max(), point.highPpm);
    }
}

TEST(HistoryStability, TooFewCallsSayWhyInsteadOfEmptyCharts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<CallEntry> days = test::SimulatedMonthOfCalls({.days = 2});
    const std::unique_ptr<HistoryWindow> window = Open(dir.path(), days, days.last().when().addSecs(3600));

    auto *empty = window->findChild<QLabel *>(stabilitypanel::controls::AllanEmpty);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(qobject_cast<QStackedWidget *>(empty->parentWidget())->currentWidget(), empty);
    EXPECT_TRUE(empty->text().startsWith("The clock's stability is not known yet"))
        << empty->text().toStdString();
    EXPECT_TRUE(window->findChild<QLabel *>(historywindow::controls::PredictedError)
                    ->text()
                    .startsWith("Predicted error now: "));
}

} // namespace
} // namespace tocksmith
