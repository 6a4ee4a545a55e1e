// The history window opened on a record in a settings folder, read back from
// its chart's series and its labels: a month of simulated calls, then the
// records that have nothing to draw.
#include "driftestimate.h"
#include "historywindow.h"
#include "simulatedcalls.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLegend>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>
#include <gtest/gtest.h>

#include <memory>

namespace tocksmith {
namespace {

class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void record(const QList<CallEntry> &calls)
    {
        const CallRecord callRecord(dir.path());
        for (const CallEntry &call : calls)
            ASSERT_EQ(callRecord.append(call), QString());
    }
    // The calls as the window reads them back from the file.
    QList<CallEntry> recorded() const { return CallRecord(dir.path()).readLast(kEveryCall).entries; }
    void open()
    {
        window = std::make_unique<HistoryWindow>(dir.path());
        window->setTimeZone(QTimeZone::utc());
        window->show();
    }
    QString label(const char *name) const { return window->findChild<QLabel *>(name)->text(); }
    QScatterSeries *series(const QString &name) const
    {
        for (QAbstractSeries *series : window->chart()->series()) {
            if (series->objectName() == name)
                return qobject_cast<QScatterSeries *>(series);
        }
        return nullptr;
    }
    QValueAxis *offsetAxis() const
    {
        return qobject_cast<QValueAxis *>(window->chart()->axes(Qt::Vertical).value(0));
    }

    QTemporaryDir dir;
    std::unique_ptr<HistoryWindow> window;
};

QList<QPointF> Points(const QList<CallEntry> &calls, ClockAction clock)
{
    QList<QPointF> points;
    for (const CallEntry &call : calls) {
        if (call.ok && call.clock == clock)
            points << QPointF(double(call.start.toMSecsSinceEpoch()), *call.offsetSeconds);
    }
    return points;
}

TEST_F(HistoryWindowTest, AMonthOfCallsEachAtItsDateWithTheDriftOfTheTableArithmetic)
{
    record(test::SimulatedMonthOfCalls());
    const QList<CallEntry> calls = recorded();
    open();

    ASSERT_TRUE(window->showsChart());
    // Thirty nights, one of them busy at both tries; four afternoons of
    // Dial without Update.
    ASSERT_NE(series("Set the clock"), nullptr);
    ASSERT_NE(series("Measured only"), nullptr);
    EXPECT_EQ(series("Set the clock")->points(), Points(calls, ClockAction::Set));
    EXPECT_EQ(series("Set the clock")->count(), 29);
    EXPECT_EQ(series("Measured only")->points(), Points(calls, ClockAction::Left));
    EXPECT_EQ(series("Measured only")->count(), 4);
    EXPECT_EQ(series("Fed to chrony"), nullptr);
    // The failures sit along the time axis, below every offset, at their
    // dates.
    ASSERT_NE(series("Failed"), nullptr);
    const double failureLevel = window->view().failureLevel;
    QList<QPointF> failures;
    for (const CallEntry &call : calls) {
        if (!call.ok)
            failures << QPointF(double(call.start.toMSecsSinceEpoch()), failureLevel);
    }
    EXPECT_EQ(series("Failed")->points(), failures);
    EXPECT_EQ(failures.size(), 4);
    // Every mark within the axes, the failures below the zero line.
    EXPECT_LT(offsetAxis()->min(), failureLevel);
    EXPECT_LT(failureLevel, 0.0);
    EXPECT_GT(offsetAxis()->max(), 1.734);
    EXPECT_EQ(offsetAxis()->tickInterval(), 0.5);
    EXPECT_EQ(offsetAxis()->labelFormat(), "%.1f");

    // 29 sets, one pair across the busy night: the pairs' offsets over their
    // days, as in the drift table, on a clock 0.432 s/day slow.
    EXPECT_EQ(label(historywindow::controls::Drift),
              "Drift: 0.432 s/day slow (5.00 ppm), on 29 calls that set the clock");
    EXPECT_EQ(label(historywindow::controls::Drift), DriftText(EstimateDrift(calls)));
    const CallEntry &lastGood =
        *std::find_if(calls.rbegin(), calls.rend(), [](const auto &c) { return c.ok; });
    EXPECT_EQ(label(historywindow::controls::LastGoodCall),
              "Last good call: " + lastGood.start.toString("yyyy-MM-dd HH:mm:ss") + " UTC");
    EXPECT_EQ(label(historywindow::controls::Calls), "37 calls since 2026-11-16: 33 good, 4 failed");
}

// Each mark tells its call when the pointer is on it; the failures their
// reason.
TEST_F(HistoryWindowTest, HoverTellsTheCallAndAFailuresReason)
{
    CallEntry set;
    set.start = QDateTime(QDate(2026, 12, 1), QTime(0, 23, 5), Qt::UTC);
    set.service = "NIST";
    set.number = "13034944774";
    set.ok = true;
    set.offsetSeconds = 0.4126;
    set.calibrated = true;
    set.samples = 5;
    set.clock = ClockAction::Set;
    CallEntry measured = set;
    measured.start = set.start.addSecs(14 * 3600);
    measured.offsetSeconds = -0.0021;
    measured.calibrated = false;
    measured.clock = ClockAction::Left;
    CallEntry failed = set;
    failed.start = set.start.addDays(1);
    failed.ok = false;
    failed.offsetSeconds.reset();
    failed.result = "No Carrier";
    record({set, measured, failed});
    open();

    const struct {
        const char *series;
        const char *toolTip;
    } cases[] = {
        {"Set the clock",
         "2026-12-01 00:23:05 UTC\nClock was 0.413 s slow; line calibrated; 5 samples\n"
         "The clock was set"},
        {"Measured only",
         "2026-12-01 14:23:05 UTC\nClock was 0.002 s fast; line not calibrated; 5 samples\n"
         "The clock was left as it was"},
        {"Failed", "2026-12-02 00:23:05 UTC\nFailed: No Carrier"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.series);
        QScatterSeries *marks = series(c.series);
        ASSERT_NE(marks, nullptr);
        ASSERT_EQ(marks->count(), 1);
        emit marks->hovered(marks->at(0), true);
        EXPECT_EQ(QToolTip::text(), c.toolTip);
    }
}

// The pointer moved onto a mark, as a user would move it: the mark's tool
// tip shows, and moving away hides it.
TEST_F(HistoryWindowTest, ThePointerOnAMarkShowsItsToolTip)
{
    record(test::SimulatedMonthOfCalls({.days = 3}));
    open();
    window->resize(720, 480);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto *view = window->findChild<QChartView *>();
    ASSERT_NE(view, nullptr);
    QScatterSeries *marks = series("Set the clock");
    ASSERT_NE(marks, nullptr);
    ASSERT_GE(marks->count(), 1);
    const QPointF at = window->chart()->mapToPosition(marks->at(0), marks);
    const QPoint onMark = view->mapFromScene(at);

    QTest::mouseMove(view->viewport(), onMark - QPoint(40, 40));
    QTest::mouseMove(view->viewport(), onMark);
    // The pointer rests: the window system asks for the tool tip, which the
    // chart's scene alone would answer with none.
    const auto rest = [&](QPoint where) {
        QHelpEvent help(QEvent::ToolTip, where, view->viewport()->mapToGlobal(where));
        QApplication::sendEvent(view->viewport(), &help);
    };
    // A tip that is to go goes within a third of a second; this one stays.
    const auto stays = [] {
        QTest::qWait(600);
        return QToolTip::isVisible();
    };
    rest(onMark);
    EXPECT_TRUE(stays());
    EXPECT_TRUE(QToolTip::text().endsWith("The clock was set")) << QToolTip::text().toStdString();
    rest(onMark + QPoint(3, -2)); // near enough
    EXPECT_TRUE(stays());
    EXPECT_TRUE(QToolTip::text().endsWith("The clock was set")) << QToolTip::text().toStdString();

    // Away from every mark, no tip.
    rest(view->mapFromScene(window->chart()->plotArea().topLeft()) + QPoint(2, 2));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
}

// A secondary window closes by Escape and by the desktop's Close (Ctrl+W),
// and its legend draws each series' own mark.
TEST_F(HistoryWindowTest, EscapeAndCloseKeysCloseItAndTheLegendShowsTheMarks)
{
    record(test::SimulatedMonthOfCalls({.days = 3}));
    EXPECT_EQ(window, nullptr);
    open();
    EXPECT_EQ(window->chart()->legend()->markerShape(), QLegend::MarkerShapeFromSeries);
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape)};
    keys << QKeySequence::keyBindings(QKeySequence::Close);
    for (const QKeySequence &key : keys) {
        SCOPED_TRACE(key.toString().toStdString());
        open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keySequence(window.get(), key);
        EXPECT_FALSE(window->isVisible());
    }
}

// A record with nothing to draw says so in place of the chart.
TEST_F(HistoryWindowTest, NoGoodCallShowsASentenceInsteadOfAnEmptyChart)
{
    CallEntry busy;
    busy.start = QDateTime(QDate(2026, 12, 1), QTime(0, 23, 5), Qt::UTC);
    busy.service = "NIST";
    busy.number = "13034944774";
    busy.result = "Busy";
    CallEntry noAnswer = busy;
    noAnswer.start = busy.start.addDays(1);
    noAnswer.result = "No Answer";
    const QString log = QDir(dir.path()).filePath(kCallRecordFileName);

    const struct {
        const char *name;
        std::function<void()> arrange;
        QString empty;
        QString calls;
    } cases[] = {
        {"no record", [] {},
         "No calls recorded yet. Each call, from Dial or from tocksmith-sync, will show here.", "No calls"},
        {"only failures",
         [&] {
             record({busy, noAnswer});
         },
         "None of the 2 recorded calls received the time. The last, on 2026-12-02 00:23:05 UTC, failed: No Answer",
         "2 calls since 2026-12-01: 0 good, 2 failed"},
        {"unreadable record",
         [&] {
             QFile::remove(log);
             QDir().mkdir(log);
         },
         "The record of calls " + QDir::toNativeSeparators(log) + " cannot be read: ", "No calls"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        open();

        EXPECT_FALSE(window->showsChart());
        EXPECT_TRUE(window->findChild<QLabel *>(historywindow::controls::Empty)->isVisible());
        EXPECT_TRUE(label(historywindow::controls::Empty).startsWith(c.empty))
            << label(historywindow::controls::Empty).toStdString();
        EXPECT_EQ(label(historywindow::controls::Calls), c.calls);
        EXPECT_EQ(label(historywindow::controls::Drift),
                  "Drift: not known yet; it takes two calls that set the clock, an hour or more apart");
        EXPECT_EQ(label(historywindow::controls::LastGoodCall), "Last good call: none");
        EXPECT_TRUE(window->chart()->series().isEmpty());
    }
}

// Open beside the main window, it shows a call recorded since, and the chart
// comes once there is something to draw.
TEST_F(HistoryWindowTest, ReloadShowsTheCallsRecordedSince)
{
    open();
    ASSERT_FALSE(window->showsChart());
    QList<CallEntry> month = test::SimulatedMonthOfCalls({.days = 2});
    record(month.mid(0, 1));
    window->reload();
    ASSERT_TRUE(window->showsChart());
    EXPECT_EQ(series("Set the clock")->count(), 1);

    record(month.mid(1));
    window->reload();
    EXPECT_EQ(series("Set the clock")->count(), 2);
    EXPECT_TRUE(label(historywindow::controls::Drift).startsWith("Drift: 0.43"))
        << label(historywindow::controls::Drift).toStdString();
}

} // namespace
} // namespace tocksmith
