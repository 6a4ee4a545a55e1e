// The history window: the offset each call found against its date, the
// clock's drift and the last good call, from calls.log in the settings
// folder. It only draws what MakeHistoryView makes of the record; a record
// with no good call shows its sentence instead of an empty chart.
#pragma once

#include "historymodel.h"

#include <QString>
#include <QTimeZone>
#include <QWidget>

class QChart;
class QChartView;
class QLabel;
class QPushButton;
class QScatterSeries;
class QStackedWidget;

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

    QChart *chart() const { return m_chart; }
    bool showsChart() const;
    const HistoryView &view() const { return m_view; }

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
