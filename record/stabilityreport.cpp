#include "stabilityreport.h"

#include "driftestimate.h"
#include "historymodel.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace tocksmith {

namespace {

constexpr double kPartsPerMillion = 1e6;
constexpr double kSecondsPerHour = 3600;
// Below three quarters of a day, τ reads in hours.
constexpr double kDaysFrom = 0.75;
constexpr int kPpmDecimals = 3;
constexpr int kDeviationDigits = 3;

QString TimeText(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString TauText(double seconds)
{
    if (seconds >= kDaysFrom * kSecondsPerDay)
        return QStringLiteral("%1 days").arg(seconds / kSecondsPerDay, 0, 'f', 1);
    return QStringLiteral("%1 hours").arg(seconds / kSecondsPerHour, 0, 'f', 1);
}

QString DeviationText(double fraction)
{
    return QString::number(fraction * kPartsPerMillion, 'g', kDeviationDigits);
}

QJsonValue OrNull(const std::optional<double> &value)
{
    return value && std::isfinite(*value) ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString IsoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// The chart's axes, from what the view holds.
void SetAxes(StabilityView &view, const QTimeZone &zone)
{
    if (!view.frequency.isEmpty()) {
        HistoryView time;
        SetTimeAxis(time, qint64(view.frequency.first().x()), qint64(view.frequency.last().x()), zone);
        view.fromMs = time.fromMs;
        view.toMs = time.toMs;
        view.timeTicks = time.timeTicks;
        view.timeFormat = time.timeFormat;
        double lowest = view.frequency.first().y();
        double highest = lowest;
        for (const QPointF &point : std::as_const(view.frequency)) {
            lowest = std::min(lowest, point.y());
            highest = std::max(highest, point.y());
        }
        const double margin = std::max(kLeastPpmSpan - (highest - lowest), (highest - lowest) * 0.1) / 2;
        view.lowestPpm = lowest - margin;
        view.highestPpm = highest + margin;
    }
    if (!view.allan.isEmpty()) {
        double tauLow = view.allan.first().tauDays;
        double tauHigh = view.allan.last().tauDays;
        double low = view.allan.first().lowPpm;
        double high = view.allan.first().highPpm;
        for (const AllanChartPoint &point : std::as_const(view.allan)) {
            low = std::min(low, point.lowPpm > 0 ? point.lowPpm : point.ppm);
            high = std::max(high, point.highPpm);
        }
        // A whole power beyond the points on each side, so that no mark
        // sits on the frame.
        view.tauFromDays = std::exp2(std::floor(std::log2(tauLow)) - 1);
        view.tauToDays = std::exp2(std::ceil(std::log2(tauHigh)) + 1);
        low = low > 0 ? low : high / 10;
        view.sigmaFromPpm = std::pow(10.0, std::floor(std::log10(low)));
        view.sigmaToPpm = std::pow(10.0, std::ceil(std::log10(high)));
        if (view.sigmaToPpm <= view.sigmaFromPpm)
            view.sigmaToPpm = view.sigmaFromPpm * 10;
    }
}

} // namespace

StabilityView MakeStabilityView(const QList<CallEntry> &calls, const QDateTime &now, const QTimeZone &zone)
{
    StabilityView view;
    view.stability = EstimateStability(calls);
    view.prediction = PredictError(calls, now);
    for (const FrequencyInterval &interval : view.stability.frequencies) {
        const qint64 from = interval.from.toMSecsSinceEpoch();
        const qint64 to = interval.to.toMSecsSinceEpoch();
        view.frequency << QPointF(double(from + (to - from) / 2), interval.ppm);
    }
    for (const AllanPoint &point : view.stability.allan)
        view.allan << AllanChartPoint{point.tauSeconds / kSecondsPerDay, point.deviation * kPartsPerMillion,
                                      point.low * kPartsPerMillion, point.high * kPartsPerMillion};
    view.wanderText = WanderText(view.stability);
    view.predictionText = PredictedErrorText(view.prediction);
    if (view.frequency.isEmpty())
        view.frequencyEmptyText = QStringLiteral("No rate between calls yet; it takes two calls that set or "
                                                 "measured the clock, an hour or more apart.");
    SetAxes(view, zone);
    if (view.allan.isEmpty())
        view.allanEmptyText =
            QStringLiteral("The clock's stability is not known yet; it takes seven calls or "
                           "more at steady intervals, an hour or more apart.");
    return view;
}

QString StabilityText(const QList<CallEntry> &calls, const QDateTime &now)
{
    const StabilityView view = MakeStabilityView(calls, now);
    QString text = view.wanderText + u'\n';
    const QList<FrequencyInterval> &intervals = view.stability.frequencies;
    if (!intervals.isEmpty()) {
        text += QStringLiteral("Frequency between calls (ppm; positive: the clock ran slow):\n");
        for (qsizetype i = std::max<qsizetype>(0, intervals.size() - kHistoryRows); i < intervals.size(); ++i)
            text += QStringLiteral("  %1 to %2 UTC %3\n")
                        .arg(TimeText(intervals[i].from), TimeText(intervals[i].to))
                        .arg(intervals[i].ppm, 9, 'f', kPpmDecimals);
    }
    if (!view.stability.allan.isEmpty()) {
        text += QStringLiteral("Allan deviation (the rate's change between intervals of τ, ppm):\n");
        for (const AllanPoint &point : view.stability.allan)
            text += QStringLiteral("  τ %1: σ %2 ppm (95 %: %3 to %4; %5 terms)\n")
                        .arg(TauText(point.tauSeconds).rightJustified(10), DeviationText(point.deviation),
                             DeviationText(point.low), DeviationText(point.high))
                        .arg(point.terms);
    }
    text += view.predictionText + u'\n';
    // The newest call whose line was reported.
    for (qsizetype i = calls.size() - 1; i >= 0; --i) {
        if (const std::optional<CallLine> &line = calls.at(i).line) {
            text += QStringLiteral("Line of the call of %1 UTC: %2\n")
                        .arg(TimeText(calls.at(i).when()), CallLineText(*line));
            break;
        }
    }
    return text;
}

QJsonObject StabilityJson(const ClockStability &stability)
{
    QJsonArray frequencies;
    for (const FrequencyInterval &interval : stability.frequencies)
        frequencies.append(
            QJsonObject{{"from", IsoUtc(interval.from)}, {"to", IsoUtc(interval.to)}, {"ppm", interval.ppm}});
    QJsonArray allan;
    for (const AllanPoint &point : stability.allan)
        allan.append(QJsonObject{{"tauSeconds", point.tauSeconds},
                                 {"deviation", point.deviation},
                                 {"low", point.low},
                                 {"high", point.high},
                                 {"terms", point.terms},
                                 {"independentTerms", point.independentTerms}});
    return {{"wander", WanderText(stability)},
            {"meanRatePpm", stability.points > 1 ? QJsonValue(stability.meanRatePpm) : QJsonValue()},
            {"baseIntervalSeconds",
             stability.baseIntervalSeconds > 0 ? QJsonValue(stability.baseIntervalSeconds) : QJsonValue()},
            {"points", stability.points},
            {"segments", stability.segments},
            {"frequencies", frequencies},
            {"allan", allan}};
}

QJsonObject PredictedErrorJson(const PredictedError &prediction, const QDateTime &now)
{
    QJsonObject json{{"at", IsoUtc(now)},
                     {"offsetSeconds", OrNull(prediction.offsetSeconds)},
                     {"boundSeconds", OrNull(prediction.boundSeconds)},
                     {"since", prediction.since ? QJsonValue(IsoUtc(*prediction.since)) : QJsonValue()},
                     {"sinceSet", prediction.sinceSet},
                     {"elapsedSeconds", prediction.elapsedSeconds},
                     {"text", PredictedErrorText(prediction)}};
    if (!prediction.unknown.isEmpty())
        json.insert("unknown", prediction.unknown);
    return json;
}

} // namespace tocksmith
