#include "stabilitypanel.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <utility>

namespace tocksmith {

namespace {

constexpr qreal kMarkerSize = 8;
const QColor kRateColour(0x1f, 0x5f, 0xa8);
const QColor kAllanColour(0x6a, 0x1b, 0x9a);
constexpr std::pair<double, double> kPastTheEnds{0.999, 1.001};

QChart *NewChart(const char *name)
{
    auto *chart = new QChart;
    chart->setObjectName(QLatin1String(name));
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

QLabel *NewEmptyLabel(const char *name)
{
    auto *label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMargin(16);
    return label;
}

void Clear(QChart *chart, const QPalette &palette)
{
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    chart->setBackgroundBrush(palette.color(QPalette::Base));
    chart->setBackgroundPen(QPen(palette.color(QPalette::Mid)));
    chart->setTitleBrush(palette.color(QPalette::Text));
}

void Colour(QAbstractAxis *axis, const QPalette &palette)
{
    axis->setLabelsColor(palette.color(QPalette::Text));
    axis->setTitleBrush(palette.color(QPalette::Text));
    axis->setLinePenColor(palette.color(QPalette::Mid));
    axis->setGridLineColor(palette.color(QPalette::Midlight));
}

void Attach(QChart *chart, QAbstractSeries *series, QAbstractAxis *x, QAbstractAxis *y)
{
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

} // namespace

StabilityPanel::StabilityPanel(QWidget *parent)
    : QWidget(parent)
{
    m_wander = new QLabel(this);
    m_wander->setObjectName(QLatin1String(stabilitypanel::controls::Wander));
    m_wander->setWordWrap(true);
    m_wander->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_wander);
    m_charts = new QHBoxLayout;
    layout->addLayout(m_charts, 1);
}

// The charts are made when the page first shows: a window opened on its
// offsets draws only those.
void StabilityPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_frequency)
        return;
    m_frequency = NewChart(stabilitypanel::controls::Frequency);
    m_frequency->setTitle(QStringLiteral("Rate between calls"));
    m_allan = NewChart(stabilitypanel::controls::Allan);
    m_allan->setTitle(QStringLiteral("How much the rate changes over τ"));
    m_frequencyView = new QChartView(m_frequency);
    m_frequencyView->setAccessibleName(
        QStringLiteral("The clock's rate between calls, in parts per million"));
    m_allanView = new QChartView(m_allan);
    m_allanView->setAccessibleName(QStringLiteral("The clock's Allan deviation against the interval"));
    m_frequencyEmpty = NewEmptyLabel(stabilitypanel::controls::FrequencyEmpty);
    m_allanEmpty = NewEmptyLabel(stabilitypanel::controls::AllanEmpty);

    const struct {
        QStackedWidget *&page;
        QChartView *view;
        QLabel *empty;
    } pages[] = {{m_frequencyPage, m_frequencyView, m_frequencyEmpty},
                 {m_allanPage, m_allanView, m_allanEmpty}};
    for (const auto &page : pages) {
        page.view->setRenderHint(QPainter::Antialiasing);
        page.page = new QStackedWidget(this);
        page.page->addWidget(page.view);
        page.page->addWidget(page.empty);
        m_charts->addWidget(page.page, 1);
    }

    draw();
}

void StabilityPanel::setView(const StabilityView &view)
{
    m_view = view;
    draw();
}

void StabilityPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        draw();
}

void StabilityPanel::draw()
{
    m_wander->setText(m_view.wanderText);
    if (!m_frequency)
        return;
    drawFrequency();
    drawAllan();
}

void StabilityPanel::drawFrequency()
{
    const QPalette colours = palette();
    Clear(m_frequency, colours);
    if (m_view.frequency.isEmpty()) {
        m_frequencyEmpty->setText(m_view.frequencyEmptyText);
        m_frequencyPage->setCurrentWidget(m_frequencyEmpty);
        return;
    }
    m_frequencyPage->setCurrentWidget(m_frequencyView);
    auto *time = new QDateTimeAxis;
    time->setFormat(m_view.timeFormat);
    time->setTickCount(std::min(m_view.timeTicks, 5));
    time->setRange(QDateTime::fromMSecsSinceEpoch(m_view.fromMs),
                   QDateTime::fromMSecsSinceEpoch(m_view.toMs));
    auto *rate = new QValueAxis;
    rate->setRange(m_view.lowestPpm, m_view.highestPpm);
    rate->applyNiceNumbers();
    rate->setTitleText(QStringLiteral("ppm; above 0 the clock ran slow"));
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(time), static_cast<QAbstractAxis *>(rate)})
        Colour(axis, colours);
    m_frequency->addAxis(time, Qt::AlignBottom);
    m_frequency->addAxis(rate, Qt::AlignLeft);

    // The mean rate, the drift a prediction goes by.
    auto *mean = new QLineSeries;
    mean->setPen(QPen(colours.color(QPalette::Mid), 1, Qt::DashLine));
    mean->append(double(m_view.fromMs), m_view.stability.meanRatePpm);
    mean->append(double(m_view.toMs), m_view.stability.meanRatePpm);
    Attach(m_frequency, mean, time, rate);
    auto *line = new QLineSeries;
    line->setPen(QPen(kRateColour, 1));
    auto *marks = new QScatterSeries;
    marks->setMarkerSize(kMarkerSize);
    marks->setColor(kRateColour);
    marks->setBorderColor(kRateColour.darker(130));
    for (const QPointF &point : std::as_const(m_view.frequency)) {
        line->append(point);
        marks->append(point);
    }
    Attach(m_frequency, line, time, rate);
    Attach(m_frequency, marks, time, rate);
}

void StabilityPanel::drawAllan()
{
    const QPalette colours = palette();
    Clear(m_allan, colours);
    if (m_view.allan.isEmpty()) {
        m_allanEmpty->setText(m_view.allanEmptyText);
        m_allanPage->setCurrentWidget(m_allanEmpty);
        return;
    }
    m_allanPage->setCurrentWidget(m_allanView);
    auto *tau = new QLogValueAxis;
    tau->setBase(2);
    // A hair beyond the whole powers, so that the axis labels both ends.
    tau->setRange(m_view.tauFromDays * kPastTheEnds.first, m_view.tauToDays * kPastTheEnds.second);
    tau->setLabelFormat(QStringLiteral("%g"));
    tau->setTitleText(QStringLiteral("τ (days)"));
    auto *sigma = new QLogValueAxis;
    sigma->setBase(10);
    sigma->setRange(m_view.sigmaFromPpm * kPastTheEnds.first, m_view.sigmaToPpm * kPastTheEnds.second);
    sigma->setLabelFormat(QStringLiteral("%g"));
    sigma->setTitleText(QStringLiteral("σ(τ), ppm"));
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(tau), static_cast<QAbstractAxis *>(sigma)})
        Colour(axis, colours);
    m_allan->addAxis(tau, Qt::AlignBottom);
    m_allan->addAxis(sigma, Qt::AlignLeft);

    // Each σ with its 95 % interval as a bar.
    for (const AllanChartPoint &point : std::as_const(m_view.allan)) {
        if (!(point.lowPpm > 0) || !(point.highPpm > 0))
            continue;
        auto *bar = new QLineSeries;
        bar->setPen(QPen(kAllanColour.lighter(150), 2));
        bar->append(point.tauDays, point.lowPpm);
        bar->append(point.tauDays, point.highPpm);
        Attach(m_allan, bar, tau, sigma);
    }
    auto *line = new QLineSeries;
    line->setPen(QPen(kAllanColour, 1));
    auto *marks = new QScatterSeries;
    marks->setMarkerSize(kMarkerSize);
    marks->setColor(kAllanColour);
    marks->setBorderColor(kAllanColour.darker(130));
    for (const AllanChartPoint &point : std::as_const(m_view.allan)) {
        line->append(point.tauDays, point.ppm);
        marks->append(point.tauDays, point.ppm);
    }
    Attach(m_allan, line, tau, sigma);
    Attach(m_allan, marks, tau, sigma);
}

} // namespace tocksmith
