#include "historywindow.h"

#include "callrecord.h"
#include "driftestimate.h"
#include "resources.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

namespace tocksmith {

namespace {

constexpr QSize kWindowSize(720, 480);
constexpr QSize kSmallestWindow(480, 320);
constexpr qreal kMarkerSize = 10;
constexpr qreal kFailureMarkerSize = 13;
constexpr int kTimeTicks = 7;

const QColor kSetColour(0x1f, 0x5f, 0xa8);
const QColor kChronyColour(0x2e, 0x7d, 0x32);
const QColor kFailedColour(0xc6, 0x28, 0x28);
const QColor kZeroLineColour(0x9e, 0x9e, 0x9e);

// Calls that set the clock are solid; those that only measured, hollow in
// the same colour, since they measure the same clock.
void Style(QScatterSeries *series, HistoryMark mark)
{
    series->setMarkerSize(kMarkerSize);
    series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    switch (mark) {
    case HistoryMark::ClockSet:
        series->setColor(kSetColour);
        series->setBorderColor(kSetColour.darker(130));
        break;
    case HistoryMark::Measured:
        series->setBrush(Qt::white);
        series->setPen(QPen(kSetColour, 2));
        break;
    case HistoryMark::FedToChrony:
    case HistoryMark::FedToNtpShm:
        series->setMarkerShape(mark == HistoryMark::FedToChrony ? QScatterSeries::MarkerShapeRotatedRectangle
                                                                : QScatterSeries::MarkerShapeRectangle);
        series->setColor(kChronyColour);
        series->setBorderColor(kChronyColour.darker(130));
        break;
    case HistoryMark::Failed:
        series->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
        series->setMarkerSize(kFailureMarkerSize);
        series->setColor(kFailedColour);
        series->setBorderColor(kFailedColour.darker(130));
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

    m_drift = new QLabel(this);
    m_drift->setObjectName(QLatin1String(historywindow::controls::Drift));
    QFont bold = m_drift->font();
    bold.setBold(true);
    m_drift->setFont(bold);
    m_lastGoodCall = new QLabel(this);
    m_lastGoodCall->setObjectName(QLatin1String(historywindow::controls::LastGoodCall));
    m_calls = new QLabel(this);
    m_calls->setObjectName(QLatin1String(historywindow::controls::Calls));
    for (QLabel *label : {m_drift, m_lastGoodCall, m_calls})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_chart = new QChart;
    m_chart->setObjectName(QLatin1String(historywindow::controls::Chart));
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setBackgroundRoundness(0);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_chartView = new QChartView(m_chart);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_empty = new QLabel;
    m_empty->setObjectName(QLatin1String(historywindow::controls::Empty));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setMargin(24);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(m_chartView);
    m_pages->addWidget(m_empty);

    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QLatin1String(historywindow::controls::Close));
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_drift);
    layout->addWidget(m_lastGoodCall);
    layout->addWidget(m_calls);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);

    reload();
}

void HistoryWindow::reload()
{
    const CallHistory history = CallRecord(m_settingsDir).readLast(kEveryCall);
    m_view = MakeHistoryView(history.entries, m_zone);
    if (!history.warning.isEmpty())
        m_view.emptyText = history.warning;
    draw();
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
    m_lastGoodCall->setText(m_view.lastGoodText);
    m_calls->setText(m_view.callsText);

    m_chart->removeAllSeries();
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

    auto *time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("d MMM"));
    time->setTickCount(kTimeTicks);
    time->setRange(QDateTime::fromMSecsSinceEpoch(m_view.fromMs),
                   QDateTime::fromMSecsSinceEpoch(m_view.toMs));
    auto *offset = new QValueAxis;
    offset->setRange(m_view.lowest, m_view.highest);
    offset->setTickType(QValueAxis::TicksDynamic);
    offset->setTickAnchor(0);
    offset->setTickInterval(m_view.offsetStep);
    offset->setLabelFormat(QStringLiteral("%.%1f").arg(m_view.offsetDecimals));
    offset->setTitleText(QStringLiteral("Offset (s); above 0 the clock was slow"));
    m_chart->addAxis(time, Qt::AlignBottom);
    m_chart->addAxis(offset, Qt::AlignLeft);

    // Where the clock was right, for telling slow from fast at a glance.
    auto *zero = new QLineSeries;
    zero->setPen(QPen(kZeroLineColour, 1, Qt::DashLine));
    zero->append(double(m_view.fromMs), 0);
    zero->append(double(m_view.toMs), 0);
    m_chart->addSeries(zero);
    zero->attachAxis(time);
    zero->attachAxis(offset);
    for (QLegendMarker *marker : m_chart->legend()->markers(zero))
        marker->setVisible(false);

    for (const HistorySeries &calls : std::as_const(m_view.series)) {
        if (calls.points.isEmpty())
            continue;
        auto *series = new QScatterSeries;
        series->setName(calls.name);
        series->setObjectName(calls.name);
        Style(series, calls.mark);
        for (const HistoryPoint &point : calls.points)
            series->append(point.at);
        m_chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(offset);
        const HistoryMark mark = calls.mark;
        connect(series, &QScatterSeries::hovered, this,
                [this, mark](const QPointF &point, bool hovered) { showToolTip(mark, point, hovered); });
    }
}

void HistoryWindow::showToolTip(HistoryMark mark, const QPointF &point, bool hovered)
{
    if (!hovered) {
        QToolTip::hideText();
        return;
    }
    for (const HistoryPoint &call : std::as_const(m_view.series[int(mark)].points)) {
        if (call.at == point) {
            QToolTip::showText(QCursor::pos(), call.toolTip, m_chartView);
            return;
        }
    }
}

} // namespace tocksmith
