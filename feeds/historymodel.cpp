#include "historymodel.h"

#include "driftestimate.h"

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
    if (!call.ok || !call.offsetSeconds || !std::isfinite(*call.offsetSeconds))
        return HistoryMark::Failed;
    switch (call.clock) {
    case ClockAction::Set: return HistoryMark::ClockSet;
    case ClockAction::FedToChrony: return HistoryMark::FedToChrony;
    case ClockAction::FedToNtpShm: return HistoryMark::FedToNtpShm;
    case ClockAction::Left: break;
    }
    return HistoryMark::Measured;
}

QString ToolTip(const CallEntry &call, HistoryMark mark, const QTimeZone &zone)
{
    QString text = WhenText(call.when(), zone) + u'\n';
    if (mark == HistoryMark::Failed) {
        text += QStringLiteral("Failed: ") + (call.ok ? QStringLiteral("no offset recorded") : call.result);
        // The daemon took them all the same.
        if (call.samplesSent.value_or(0) > 0)
            text += QStringLiteral("\n%1 samples %2").arg(*call.samplesSent).arg(ClockActionText(call.clock));
        return text;
    }
    text += OffsetText(*call.offsetSeconds)
        + (call.calibrated ? QStringLiteral("; line calibrated") : QStringLiteral("; line not calibrated"))
        + QStringLiteral("; %1 samples\n").arg(call.samples);
    switch (mark) {
    case HistoryMark::ClockSet: return text + QStringLiteral("The clock was set");
    case HistoryMark::FedToChrony: return text + QStringLiteral("Fed to chrony");
    case HistoryMark::FedToNtpShm: return text + QStringLiteral("Fed to an NTP daemon's shared memory");
    case HistoryMark::Measured:
    case HistoryMark::Failed: break;
    }
    return text + QStringLiteral("The clock was left as it was");
}

} // namespace

HistoryView MakeHistoryView(const QList<CallEntry> &calls, const QTimeZone &zone)
{
    HistoryView view;
    view.series = {
        {HistoryMark::ClockSet, QStringLiteral("Set the clock"), {}},
        {HistoryMark::Measured, QStringLiteral("Measured only"), {}},
        {HistoryMark::FedToChrony, QStringLiteral("Fed to chrony"), {}},
        {HistoryMark::FedToNtpShm, QStringLiteral("Fed to NTP shared memory"), {}},
        {HistoryMark::Failed, QStringLiteral("Failed"), {}},
    };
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
    for (const CallEntry &call : calls) {
        const HistoryMark mark = MarkOf(call);
        const qint64 ms = call.when().toMSecsSinceEpoch();
        firstMs = std::min(firstMs, ms);
        lastMs = std::max(lastMs, ms);
        const double offset = mark == HistoryMark::Failed ? 0.0 : *call.offsetSeconds;
        if (mark == HistoryMark::Failed)
            ++failed;
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
        view.series[int(mark)].points << HistoryPoint{QPointF(double(ms), offset), ToolTip(call, mark, zone)};
    }

    const int good = int(calls.size()) - failed;
    view.callsText = QStringLiteral("%1 calls since %2: %3 good, %4 failed")
                         .arg(calls.size())
                         .arg(QDateTime::fromMSecsSinceEpoch(firstMs, Qt::UTC)
                                  .toTimeZone(zone)
                                  .toString(QStringLiteral("yyyy-MM-dd")))
                         .arg(good)
                         .arg(failed);
    if (good == 0) {
        const CallEntry &last = calls.last();
        view.emptyText = QStringLiteral("None of the %1 recorded calls received the time. The last, on %2, "
                                        "failed: %3")
                             .arg(calls.size())
                             .arg(WhenText(last.when(), zone), last.result);
    }

    const qint64 timeMargin = std::max(kLeastTimeMarginMs, qint64(double(lastMs - firstMs) * kTimeMargin));
    view.fromMs = firstMs - timeMargin;
    view.toMs = lastMs + timeMargin;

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
    for (HistoryPoint &point : view.series[int(HistoryMark::Failed)].points)
        point.at.setY(view.failureLevel);
    return view;
}

} // namespace tocksmith
