#include "historymodel.h"

#include "driftestimate.h"
#include "uncertainty.h"

#include <algorithm>
#include <cmath>

namespace tocksmith {

namespace {

constexpr int kOffsetDecimals = 3;
// Room beside the first and last call: a share of the time span, and at
// least a quarter of a day, so that a single call has an axis of its own.
constexpr double kTimeMargin = 0.03;
constexpr qint64 kLeastTimeMarginMs = 6LL * 3600 * 1000;
// Offsets within a few milliseconds of each other still get a readable axis.
constexpr double kLeastOffsetSpan = 0.01;
constexpr double kOffsetMargin = 0.08;
// About this many ticks on the offset axis.
constexpr double kOffsetTicks = 5;

// At most this many intervals between the time axis' ticks, so that
// their labels fit side by side.
constexpr qint64 kMostTimeIntervals = 7;

// Marks without an offset of their own, along the foot of the chart.
bool NoOffset(HistoryMark mark)
{
    return mark == HistoryMark::Failed || mark == HistoryMark::Cancelled || mark == HistoryMark::Skipped;
}

// The tick step nearest above `rough` among 1, 2 and 5 times a power of ten.
double NiceStep(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double mantissa : {1.0, 2.0, 5.0}) {
        if (rough <= mantissa * power * (1 + 1e-9))
            return mantissa * power;
    }
    return 10 * power;
}

QString WhenText(const QDateTime &start, const QTimeZone &zone)
{
    const QDateTime at = start.toTimeZone(zone);
    const QString zoneName = zone == QTimeZone::utc() ? QStringLiteral("UTC") : at.timeZoneAbbreviation();
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + zoneName;
}

QString OffsetText(double offset)
{
    const QString magnitude = QString::number(std::abs(offset), 'f', kOffsetDecimals);
    if (magnitude == QString::number(0.0, 'f', kOffsetDecimals))
        return QStringLiteral("Clock was right");
    return QStringLiteral("Clock was %1 s %2")
        .arg(magnitude, offset > 0 ? QStringLiteral("slow") : QStringLiteral("fast"));
}

HistoryMark MarkOf(const CallEntry &call)
{
    if (call.kind == EntryKind::Skipped)
        return HistoryMark::Skipped;
    if (call.kind == EntryKind::Cancelled)
        return HistoryMark::Cancelled;
    if (!call.ok || !call.offsetSeconds || !std::isfinite(*call.offsetSeconds))
        return HistoryMark::Failed;
    switch (call.clock.kind) {
    case ClockAction::Set: return HistoryMark::ClockSet;
    case ClockAction::Fed: return call.clock.fedTo.isEmpty() ? HistoryMark::Measured : HistoryMark::Fed;
    case ClockAction::Left: break;
    }
    return HistoryMark::Measured;
}

// The kind a fed call is drawn as: the first it fed.
const SinkKind *SinkOf(const CallEntry &call, HistoryMark mark)
{
    return mark == HistoryMark::Fed ? call.clock.fedTo.first() : nullptr;
}

QList<HistorySeries> EmptySeries()
{
    QList<HistorySeries> series = {
        {HistoryMark::ClockSet, QStringLiteral("Set the clock"), nullptr, {}},
        {HistoryMark::Measured, QStringLiteral("Measured only"), nullptr, {}},
    };
    for (const SinkKind &kind : SinkKinds())
        series << HistorySeries{HistoryMark::Fed, QLatin1String(kind.legend), &kind, {}};
    series << HistorySeries{HistoryMark::Failed, QStringLiteral("Failed"), nullptr, {}}
           << HistorySeries{HistoryMark::Cancelled, QStringLiteral("Cancelled"), nullptr, {}}
           << HistorySeries{HistoryMark::Skipped, QStringLiteral("Skipped: no call needed"), nullptr, {}};
    return series;
}

QString ToolTip(const CallEntry &call, HistoryMark mark, const QTimeZone &zone)
{
    QString text = WhenText(call.when(), zone) + u'\n';
    if (mark == HistoryMark::Skipped)
        return text + QStringLiteral("No call needed: ") + call.result;
    if (mark == HistoryMark::Cancelled)
        return text + QStringLiteral("Cancelled: hung up before the time came");
    if (mark == HistoryMark::Failed) {
        text += QStringLiteral("Failed: ") + (call.ok ? QStringLiteral("no offset recorded") : call.result);
        // The daemon took them all the same.
        if (call.samplesSent.value_or(0) > 0)
            text += QStringLiteral("\n%1 samples %2").arg(*call.samplesSent).arg(ClockActionText(call.clock));
        return text;
    }
    text += OffsetText(*call.offsetSeconds)
        + (call.uncertaintyMs ? QStringLiteral(", ") + UncertaintyText(*call.uncertaintyMs) : QString())
        + (call.calibrated ? QStringLiteral("; line calibrated") : QStringLiteral("; line not calibrated"))
        + QStringLiteral("; %1 samples\n").arg(call.samples);
    switch (mark) {
    case HistoryMark::ClockSet: return text + QStringLiteral("The clock was set");
    case HistoryMark::Fed: {
        QStringList fed;
        for (const SinkKind *kind : call.clock.fedTo)
            fed << QLatin1String(kind->toolTip);
        return text + fed.join(u'\n');
    }
    case HistoryMark::Measured:
    case HistoryMark::Failed:
    case HistoryMark::Cancelled:
    case HistoryMark::Skipped: break;
    }
    return text + QStringLiteral("The clock was left as it was");
}

} // namespace

HistoryView MakeHistoryView(const QList<CallEntry> &calls, const QTimeZone &zone)
{
    HistoryView view;
    view.series = EmptySeries();
    const DriftEstimate drift = EstimateDrift(calls);
    view.driftText = DriftText(drift);
    view.lastGoodText = LastGoodCallText(drift, zone);

    if (calls.isEmpty()) {
        view.emptyText = QStringLiteral("No calls recorded yet. Each call, from Dial or from "
                                        "tocksmith-sync, will show here.");
        view.callsText = QStringLiteral("No calls");
        return view;
    }

    qint64 firstMs = calls.first().when().toMSecsSinceEpoch();
    qint64 lastMs = firstMs;
    double lowest = 0;
    double highest = 0;
    int failed = 0;
    int cancelled = 0;
    int skipped = 0;
    const CallEntry *lastCall = nullptr;
    for (const CallEntry &call : calls) {
        const HistoryMark mark = MarkOf(call);
        const qint64 ms = call.when().toMSecsSinceEpoch();
        firstMs = std::min(firstMs, ms);
        lastMs = std::max(lastMs, ms);
        const bool hasOffset = !NoOffset(mark);
        const double offset = hasOffset ? *call.offsetSeconds : 0.0;
        failed += mark == HistoryMark::Failed;
        cancelled += mark == HistoryMark::Cancelled;
        skipped += mark == HistoryMark::Skipped;
        if (mark != HistoryMark::Skipped)
            lastCall = &call;
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
        view.series[view.seriesIndex(mark, SinkOf(call, mark))].points
            << HistoryPoint{QPointF(double(ms), offset), ToolTip(call, mark, zone)};
    }

    const int madeCalls = int(calls.size()) - skipped;
    const int good = madeCalls - failed - cancelled;
    view.callsText = QStringLiteral("%1 calls since %2: %3 good, %4 failed")
                         .arg(madeCalls)
                         .arg(QDateTime::fromMSecsSinceEpoch(firstMs, Qt::UTC)
                                  .toTimeZone(zone)
                                  .toString(QStringLiteral("yyyy-MM-dd")))
                         .arg(good)
                         .arg(failed);
    if (cancelled > 0)
        view.callsText += QStringLiteral(", %1 cancelled").arg(cancelled);
    if (skipped > 0)
        view.callsText += skipped == 1 ? QStringLiteral("; 1 run skipped, no call needed")
                                       : QStringLiteral("; %1 runs skipped, no call needed").arg(skipped);
    if (good == 0) {
        if (lastCall) {
            view.emptyText = QStringLiteral("None of the %1 recorded calls received the time. The last, on "
                                            "%2, %3")
                                 .arg(madeCalls)
                                 .arg(WhenText(lastCall->when(), zone),
                                      MarkOf(*lastCall) == HistoryMark::Cancelled
                                          ? QStringLiteral("was cancelled")
                                          : QStringLiteral("failed: ") + lastCall->result);
        } else {
            view.emptyText = QStringLiteral("No call was made: every run found none was needed.");
        }
    }

    const qint64 timeMargin = std::max(kLeastTimeMarginMs, qint64(double(lastMs - firstMs) * kTimeMargin));
    SetTimeAxis(view, firstMs - timeMargin, lastMs + timeMargin, zone);

    if (highest - lowest < kLeastOffsetSpan) {
        const double middle = (highest + lowest) / 2;
        lowest = middle - kLeastOffsetSpan / 2;
        highest = middle + kLeastOffsetSpan / 2;
    }
    const double margin = (highest - lowest) * kOffsetMargin;
    view.lowest = lowest - margin;
    view.highest = highest + margin;
    view.offsetStep = NiceStep((highest - lowest) / kOffsetTicks);
    view.offsetDecimals = std::max(0, int(-std::floor(std::log10(view.offsetStep) + 1e-9)));
    // Halfway into the margin, so that their marks show whole.
    view.failureLevel = view.lowest + margin / 2;
    for (HistorySeries &series : view.series) {
        if (NoOffset(series.mark)) {
            for (HistoryPoint &point : series.points)
                point.at.setY(view.failureLevel);
        }
    }
    return view;
}

qsizetype HistoryView::seriesIndex(HistoryMark mark, const SinkKind *sink) const
{
    for (qsizetype i = 0; i < series.size(); ++i) {
        if (series.at(i).mark == mark && series.at(i).sink == sink)
            return i;
    }
    return -1;
}

void SetTimeAxis(HistoryView &view, qint64 firstMs, qint64 lastMs, const QTimeZone &zone)
{
    constexpr qint64 kHour = 3600LL * 1000;
    constexpr qint64 kDay = 24 * kHour;
    // Tick steps, the finest first, with the labels that tell them apart.
    struct Step {
        qint64 ms;
        const char *format;
    };
    static const Step kSteps[] = {
        {kHour, "HH:mm"},           {2 * kHour, "HH:mm"},        {3 * kHour, "HH:mm"},
        {6 * kHour, "d MMM HH:mm"}, {12 * kHour, "d MMM HH:mm"}, {kDay, "d MMM"},
        {2 * kDay, "d MMM"},        {7 * kDay, "d MMM"},         {14 * kDay, "d MMM"},
    };
    const qint64 span = std::max<qint64>(1, lastMs - firstMs);
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(firstMs, zone);
    for (const Step &step : kSteps) {
        // Whole steps of the zone's wall clock (days from its midnight).
        const qint64 offset = qint64(first.offsetFromUtc()) * 1000;
        const qint64 from = (firstMs + offset) / step.ms * step.ms - offset;
        const qint64 intervals = (lastMs - from + step.ms - 1) / step.ms;
        if (intervals > kMostTimeIntervals)
            continue;
        view.fromMs = from;
        view.toMs = from + intervals * step.ms;
        view.timeTicks = int(intervals) + 1;
        QString format = QLatin1String(step.format);
        // Hours alone only while every label is of one day.
        if (format == QLatin1String("HH:mm")
            && QDateTime::fromMSecsSinceEpoch(view.fromMs, zone).date()
                != QDateTime::fromMSecsSinceEpoch(view.toMs - 1, zone).date())
            format = QStringLiteral("d MMM HH:mm");
        view.timeFormat = format;
        return;
    }
    // Months and years: even ticks, labelled by month.
    view.fromMs = firstMs;
    view.toMs = lastMs;
    view.timeTicks = kMostTimeIntervals + 1;
    view.timeFormat = span > 400 * kDay ? QStringLiteral("MMM yyyy") : QStringLiteral("d MMM yyyy");
}

} // namespace tocksmith
