#include "historywindow.h"

#include "callrecord.h"
#include "driftestimate.h"
#include "resources.h"
#include "stabilitypanel.h"
#include "windowlook.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

namespace tocksmith {

namespace {

constexpr QSize kWindowSize(720, 540);
constexpr QSize kSmallestWindow(480, 320);
constexpr qreal kMarkerSize = 10;
constexpr qreal kFailureMarkerSize = 13;
const QColor kSetColour(0x1f, 0x5f, 0xa8);
const QColor kFedColour(0x2e, 0x7d, 0x32);
const QColor kFailedColour(0xc6, 0x28, 0x28);
const QColor kCancelledColour(0xe0, 0x8a, 0x00);
// How far from a mark's centre the pointer still points at it.
constexpr qreal kPointingSlack = 4;

// A mark's colour as it reads on the chart's background: a lighter one on
// a dark background.
QColor OnBackground(const QColor &colour, const QColor &background)
{
    return ContrastRatio(colour, background) < 3 ? colour.lighter(170) : colour;
}

// The shape of a kind of sink's mark, as its row in the table of sinks names it.
QScatterSeries::MarkerShape ShapeOf(ChartMark mark)
{
    switch (mark) {
    case ChartMark::Diamond: return QScatterSeries::MarkerShapeRotatedRectangle;
    case ChartMark::Square: return QScatterSeries::MarkerShapeRectangle;
    case ChartMark::Pentagon: return QScatterSeries::MarkerShapePentagon;
    }
    return QScatterSeries::MarkerShapeCircle;
}

// Calls that set the clock are solid; those that only measured, hollow in
// the same colour, since they measure the same clock; those a daemon took,
// green in the shape of their kind of sink. Skipped runs are small grey
// stars, cancelled calls amber triangles beside the failures' red ones.
void Style(QScatterSeries *series, const HistorySeries &calls, const QPalette &palette)
{
    const HistoryMark mark = calls.mark;
    const QColor background = palette.color(QPalette::Base);
    const auto solid = [&](const QColor &colour) {
        const QColor shown = OnBackground(colour, background);
        series->setColor(shown);
        series->setBorderColor(shown.darker(130));
    };
    series->setMarkerSize(kMarkerSize);
    series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    switch (mark) {
    case HistoryMark::ClockSet: solid(kSetColour); break;
    case HistoryMark::Measured:
        series->setBrush(background);
        series->setPen(QPen(OnBackground(kSetColour, background), 2));
        break;
    case HistoryMark::Fed:
        series->setMarkerShape(ShapeOf(calls.sink->mark));
        solid(kFedColour);
        break;
    case HistoryMark::Failed:
    case HistoryMark::Cancelled:
        series->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
        series->setMarkerSize(kFailureMarkerSize);
        solid(mark == HistoryMark::Failed ? kFailedColour : kCancelledColour);
        break;
    case HistoryMark::Skipped:
        series->setMarkerShape(QScatterSeries::MarkerShapeStar);
        series->setMarkerSize(kFailureMarkerSize);
        solid(palette.color(QPalette::Disabled, QPalette::Text));
        break;
    }
}

} // namespace

HistoryWindow::HistoryWindow(const QString &settingsDir, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_settingsDir(settingsDir)
{
    setObjectName(QLatin1String(historywindow::Name));
    setWindowTitle(QStringLiteral("Tocksmith History"));
    setWindowIcon(MainWindowIcon());
    resize(kWindowSize);
    setMinimumSize(kSmallestWindow);
    setAccessibleName(windowTitle());
    // Closed as a secondary window is: Escape, or the desktop's Close.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);

    m_drift = new QLabel(this);
    m_drift->setObjectName(QLatin1String(historywindow::controls::Drift));
    QFont bold = m_drift->font();
    bold.setBold(true);
    m_drift->setFont(bold);
    m_lastGoodCall = new QLabel(this);
    m_lastGoodCall->setObjectName(QLatin1String(historywindow::controls::LastGoodCall));
    m_predicted = new QLabel(this);
    m_predicted->setObjectName(QLatin1String(historywindow::controls::PredictedError));
    m_predicted->setWordWrap(true);
    m_calls = new QLabel(this);
    m_calls->setObjectName(QLatin1String(historywindow::controls::Calls));
    for (QLabel *label : {m_drift, m_predicted, m_lastGoodCall, m_calls})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_chart = new QChart;
    m_chart->setObjectName(QLatin1String(historywindow::controls::Chart));
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    // The legend draws each series' own mark, as the chart does.
    m_chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    m_chart->setBackgroundRoundness(0);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_chartView = new QChartView(m_chart);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setAccessibleName(QStringLiteral("Offset of each call against its date"));
    // The tool tips are this window's: the chart's scene would answer the
    // window system's request for one with none, and take a mark's away.
    m_chartView->viewport()->installEventFilter(this);
    m_empty = new QLabel;
    m_empty->setObjectName(QLatin1String(historywindow::controls::Empty));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setMargin(24);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(m_chartView);
    m_pages->addWidget(m_empty);
    m_stability = new StabilityPanel;
    m_stability->setObjectName(QLatin1String(historywindow::controls::Stability));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QLatin1String(historywindow::controls::Pages));
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(m_pages, QStringLiteral("&Offsets"));
    m_tabs->addTab(m_stability, QStringLiteral("&Stability"));

    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QLatin1String(historywindow::controls::Close));
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_drift);
    layout->addWidget(m_predicted);
    layout->addWidget(m_lastGoodCall);
    layout->addWidget(m_calls);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    reload();
}

void HistoryWindow::reload()
{
    const CallHistory history = CallRecord(m_settingsDir).readLast(kEveryCall);
    m_view = MakeHistoryView(history.entries, m_zone);
    if (!history.warning.isEmpty())
        m_view.emptyText = history.warning;
    m_stabilityView =
        MakeStabilityView(history.entries, m_now.value_or(QDateTime::currentDateTimeUtc()), m_zone);
    m_stability->setView(m_stabilityView);
    draw();
}

void HistoryWindow::setNow(const QDateTime &utc)
{
    m_now = utc;
    reload();
}

void HistoryWindow::showStability(bool stability)
{
    m_tabs->setCurrentWidget(stability ? static_cast<QWidget *>(m_stability) : m_pages);
}

void HistoryWindow::setTimeZone(const QTimeZone &zone)
{
    m_zone = zone;
    reload();
}

bool HistoryWindow::showsChart() const
{
    return m_pages->currentWidget() == m_chartView;
}

void HistoryWindow::draw()
{
    m_drift->setText(m_view.driftText);
    m_predicted->setText(m_stabilityView.predictionText);
    m_lastGoodCall->setText(m_view.lastGoodText);
    m_calls->setText(m_view.callsText);

    m_chart->removeAllSeries();
    m_drawn.clear();
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    if (!m_view.emptyText.isEmpty()) {
        m_empty->setText(m_view.emptyText);
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    m_pages->setCurrentWidget(m_chartView);

    applyPalette();
    auto *time = new QDateTimeAxis;
    time->setFormat(m_view.timeFormat);
    time->setTickCount(m_view.timeTicks);
    time->setRange(QDateTime::fromMSecsSinceEpoch(m_view.fromMs),
                   QDateTime::fromMSecsSinceEpoch(m_view.toMs));
    auto *offset = new QValueAxis;
    offset->setRange(m_view.lowest, m_view.highest);
    offset->setTickType(QValueAxis::TicksDynamic);
    offset->setTickAnchor(0);
    offset->setTickInterval(m_view.offsetStep);
    offset->setLabelFormat(QStringLiteral("%.%1f").arg(m_view.offsetDecimals));
    offset->setTitleText(QStringLiteral("Offset (s); above 0 the clock was slow"));
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(time), static_cast<QAbstractAxis *>(offset)}) {
        axis->setLabelsColor(palette().color(QPalette::Text));
        axis->setTitleBrush(palette().color(QPalette::Text));
        axis->setLinePenColor(palette().color(QPalette::Mid));
        axis->setGridLineColor(palette().color(QPalette::Midlight));
    }
    m_chart->addAxis(time, Qt::AlignBottom);
    m_chart->addAxis(offset, Qt::AlignLeft);

    // Where the clock was right, for telling slow from fast at a glance.
    auto *zero = new QLineSeries;
    zero->setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
    zero->append(double(m_view.fromMs), 0);
    zero->append(double(m_view.toMs), 0);
    m_chart->addSeries(zero);
    zero->attachAxis(time);
    zero->attachAxis(offset);
    for (QLegendMarker *marker : m_chart->legend()->markers(zero))
        marker->setVisible(false);

    for (qsizetype index = 0; index < m_view.series.size(); ++index) {
        const HistorySeries &calls = m_view.series.at(index);
        if (calls.points.isEmpty())
            continue;
        auto *series = new QScatterSeries;
        series->setName(calls.name);
        series->setObjectName(calls.name);
        Style(series, calls, palette());
        for (const HistoryPoint &point : calls.points)
            series->append(point.at);
        m_chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(offset);
        connect(series, &QScatterSeries::hovered, this,
                [this, index](const QPointF &point, bool hovered) { showToolTip(index, point, hovered); });
        m_drawn << DrawnSeries{index, series};
    }
}

void HistoryWindow::applyPalette()
{
    const QPalette colours = palette();
    m_chart->setBackgroundBrush(colours.color(QPalette::Base));
    m_chart->setBackgroundPen(QPen(colours.color(QPalette::Mid)));
    m_chart->legend()->setLabelColor(colours.color(QPalette::Text));
    m_chart->setTitleBrush(colours.color(QPalette::Text));
}

void HistoryWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A desktop that changes its theme while the window is open.
    if (event->type() == QEvent::PaletteChange)
        draw();
}

bool HistoryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_chartView->viewport() || event->type() != QEvent::ToolTip)
        return QWidget::eventFilter(watched, event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, m_chartView->viewport());
    return true;
}

QString HistoryWindow::toolTipAt(const QPoint &viewportPos) const
{
    // The mark under the pointer, the nearest when marks overlap.
    QString text;
    qreal nearest = 0;
    for (const DrawnSeries &drawn : m_drawn) {
        const qreal reach = drawn.series->markerSize() / 2 + kPointingSlack;
        for (const HistoryPoint &point : std::as_const(m_view.series.at(drawn.index).points)) {
            const QPointF at = m_chartView->mapFromScene(m_chart->mapToPosition(point.at, drawn.series));
            const qreal distance = QLineF(at, QPointF(viewportPos)).length();
            if (distance <= reach && (text.isEmpty() || distance < nearest)) {
                text = point.toolTip;
                nearest = distance;
            }
        }
    }
    return text;
}

void HistoryWindow::showToolTip(qsizetype seriesIndex, const QPointF &point, bool hovered)
{
    if (!hovered) {
        QToolTip::hideText();
        return;
    }
    for (const HistoryPoint &call : std::as_const(m_view.series.at(seriesIndex).points)) {
        if (call.at == point) {
            QToolTip::showText(QCursor::pos(), call.toolTip, m_chartView);
            return;
        }
    }
}

} // namespace tocksmith
