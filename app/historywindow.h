// The history window: the offset each call found against its date, the
// clock's drift, its predicted error now and the last good call, from
// calls.log in the settings folder, and on a page beside the offsets the
// clock's stability between calls. It only draws what MakeHistoryView and
// MakeStabilityView make of the record; a record with no good call shows its
// sentence instead of an empty chart.
#pragma once

#include "historymodel.h"
#include "stabilityreport.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <optional>

class QChart;
class QChartView;
class QLabel;
class QPushButton;
class QScatterSeries;
class QStackedWidget;
class QTabWidget;

namespace tocksmith {
class StabilityPanel;
}

namespace tocksmith {

// The window's and its controls' object names. The chart's series carry
// their legend names as object names too.
namespace historywindow {
inline constexpr char Name[] = "History";
namespace controls {
inline constexpr char Drift[] = "LabelDrift";
inline constexpr char LastGoodCall[] = "LabelLastGoodCall";
inline constexpr char Calls[] = "LabelCalls";
inline constexpr char Chart[] = "ChartOffsets";
inline constexpr char Empty[] = "LabelEmpty";
inline constexpr char Close[] = "Close";
inline constexpr char PredictedError[] = "LabelPredictedError";
inline constexpr char Pages[] = "TabsHistory"; // the offsets, then the stability
inline constexpr char Stability[] = "PanelStability";
} // namespace controls
} // namespace historywindow

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the record at once; times show in the system's zone.
    explicit HistoryWindow(const QString &settingsDir, QWidget *parent = nullptr);

    // Reads calls.log again and redraws.
    void reload();
    // Times in another zone (tests, screenshots); reloads.
    void setTimeZone(const QTimeZone &zone);
    // The moment the predicted error is for, fixed (tests, screenshots);
    // reloads. Until then, the system's time at each reload.
    void setNow(const QDateTime &utc);
    // The stability page in front (true) or the offsets.
    void showStability(bool stability);

    QChart *chart() const { return m_chart; }
    bool showsChart() const;
    const HistoryView &view() const { return m_view; }
    const StabilityView &stabilityView() const { return m_stabilityView; }

    // The tool tip of the mark at this point of the chart's viewport; empty
    // when no mark is there.
    QString toolTipAt(const QPoint &viewportPos) const;

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void draw();
    void applyPalette();
    void showToolTip(qsizetype seriesIndex, const QPointF &point, bool hovered);

    struct DrawnSeries {
        qsizetype index; // in the view's series
        QScatterSeries *series;
    };
    QList<DrawnSeries> m_drawn;

    QString m_settingsDir;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    HistoryView m_view;
    StabilityView m_stabilityView;
    std::optional<QDateTime> m_now;
    QLabel *m_predicted = nullptr;
    QTabWidget *m_tabs = nullptr;
    StabilityPanel *m_stability = nullptr;
    QLabel *m_drift = nullptr;
    QLabel *m_lastGoodCall = nullptr;
    QLabel *m_calls = nullptr;
    QStackedWidget *m_pages = nullptr;
    QChartView *m_chartView = nullptr;
    QChart *m_chart = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace tocksmith
