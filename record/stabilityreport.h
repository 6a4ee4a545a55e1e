// The clock's stability and its predicted error as people and programs read
// them: the lines of tocksmith-sync --history, the objects of its JSON, and
// the history window's stability view (its series and words), all from one
// estimate of the record, so that they agree.
//
//   const QList<CallEntry> calls = record.readLast(kEveryCall).entries;
//   const QDateTime now = QDateTime::currentDateTimeUtc();
//   std::fputs(qPrintable(StabilityText(calls, now)), stdout);
//   const StabilityView view = MakeStabilityView(calls, now); // the window's
#pragma once

#include "callrecord.h"
#include "clockstability.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTimeZone>

namespace tocksmith {

// One τ of the Allan deviation as the chart draws it: τ in days, σ_y and
// its 95 % interval in ppm, so that the axes read in the units people know.
struct AllanChartPoint {
    double tauDays = 0;
    double ppm = 0;
    double lowPpm = 0;
    double highPpm = 0;
};

struct StabilityView {
    ClockStability stability;
    PredictedError prediction;
    // Each interval between calls at its middle: x milliseconds since the
    // epoch (UTC), y ppm, positive: the clock ran slow.
    QList<QPointF> frequency;
    QList<AllanChartPoint> allan; // shortest τ first
    QString wanderText;           // "Between calls the clock wanders about 40 ms a day"
    QString predictionText;       // "Predicted error now: 0.084 s slow ± 0.031 s (95 %), …"
    // Why the σ(τ) chart is empty, when it is.
    QString allanEmptyText;
    // Why the frequency chart is empty, when it is.
    QString frequencyEmptyText;

    // The frequency chart's axes: time as the offsets' chart labels it,
    // the rate with a margin, at least kLeastPpmSpan wide.
    qint64 fromMs = 0;
    qint64 toMs = 0;
    int timeTicks = 2;
    QString timeFormat;
    double lowestPpm = 0;
    double highestPpm = 0;
    // The σ(τ) chart's logarithmic axes: τ from and to whole powers of two
    // of a day (half a day, 1, 2, 4 days), σ from and to whole powers of
    // ten, around every 95 % interval.
    double tauFromDays = 0;
    double tauToDays = 0;
    double sigmaFromPpm = 0;
    double sigmaToPpm = 0;
};

// A frequency chart no narrower than this, so that a very steady clock's
// rates do not look like wild swings.
inline constexpr double kLeastPpmSpan = 0.1;

// Times in zone, as the offsets' chart shows them.
StabilityView MakeStabilityView(const QList<CallEntry> &calls, const QDateTime &now,
                                const QTimeZone &zone = QTimeZone::utc());

// The lines after the history's drift: the wander in words, the frequency
// of the newest kHistoryRows intervals, the σ(τ) table, the predicted
// error now, and what the modem reported of the newest call's line that it
// reported on (CallLineText).
QString StabilityText(const QList<CallEntry> &calls, const QDateTime &now);

// "stability": {"wander", "meanRatePpm", "baseIntervalSeconds", "points",
// "segments", "frequencies": [{"from", "to", "ppm"}], "allan": [{"tauSeconds",
// "deviation", "low", "high", "terms", "independentTerms"}]}; σ as a fraction.
QJsonObject StabilityJson(const ClockStability &stability);
// "predictedError": {"at", "offsetSeconds", "boundSeconds" (null when not
// known), "since", "sinceSet", "elapsedSeconds", "text", "unknown"}.
QJsonObject PredictedErrorJson(const PredictedError &prediction, const QDateTime &now);

} // namespace tocksmith
