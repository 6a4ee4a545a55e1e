// How steady the system clock is between calls, from the record of calls,
// and what it has probably gathered since the last one.
//
// The phase. Each good call measures the clock's offset (service time minus
// system time) at its moment (CallEntry::when). A call that set the clock
// stepped it by exactly that offset, so the steps are known: added back, they
// give the offset a clock never set would show, the phase x(t), continuous
// from call to call. A call that only measured leaves the clock alone and is
// a point of the same phase. What breaks the phase into segments, as it ends
// a pair of the drift estimate:
//   - a call that fed a time daemon: the daemon steers the clock from then
//     on by amounts the record does not hold;
//   - an interval whose frequency is beyond kMostPlausibleDriftPpm: a clock
//     set by hand or by another program in between;
//   - a call dated at or before the point before it.
// A point less than kShortestDriftInterval after the one before is passed
// over (its step still counts): its offset is mostly the calls' own error.
// Failed, cancelled and skipped calls are no points.
//
// The frequency between two consecutive points is y = Δx/Δt, as the drift
// estimate has it: positive while the clock runs slow.
//
// The Allan deviation. Calls come when they come: a daily timer spreads them
// by an hour or so, and failures leave gaps. Resampling that onto a regular
// grid would invent phase between the calls (interpolated points smooth the
// very wander being measured, and a point placed off its moment turns the
// drift into noise), so the estimator uses measured points only: the
// two-sample variance of adjacent frequency averages of nearly equal duration,
//
//     σ_y²(τ) = ½ ⟨(y₂ − y₁)²⟩,  y₁ = (x_b − x_a)/(t_b − t_a),  y₂ = (x_c − x_b)/(t_c − t_b),
//
// over every triple of points a < b < c in one segment whose two intervals
// are both within kTauTolerance of τ (the overlapping form: every point may
// start a triple). The τ are τ₀, 2τ₀, 4τ₀ … up to half the longest segment,
// with τ₀ the median spacing of consecutive points. Overlapping triples share intervals, so their count
// overstates what is known; the degrees of freedom are taken as the number
// of triples that share no interval (for white and random-walk frequency
// noise these are independent, one χ² degree each), which is conservative,
// and a τ with fewer than kFewestIndependentTerms of them is left out. Each
// σ_y comes with its 95 % interval from that χ².
//
//   const QList<CallEntry> calls = record.readLast(kEveryCall).entries;
//   const ClockStability stability = EstimateStability(calls);
//   std::puts(qPrintable(WanderText(stability)));
//   const PredictedError now = PredictError(calls, QDateTime::currentDateTimeUtc());
//   std::puts(qPrintable(PredictedErrorText(now)));
//
// Whether an unattended run calls by the prediction: DecidePredictedCall
// (calls/callgate.h).
#pragma once

#include "callrecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tocksmith {

// Both intervals of a two-sample term lie within this share of τ: wide
// enough for a daily timer's spread of an hour or two, narrow enough that
// the averages compared are of nearly the same length.
inline constexpr double kTauTolerance = 0.25;
// With fewer degrees the 95 % interval of σ_y spans more than a factor of
// ten (two degrees: 0.42 to 6.3 times the estimate).
inline constexpr int kFewestIndependentTerms = 3;
// The two-sided 95 % point of the normal distribution: the bound of the
// predicted error.
inline constexpr double kNormal95 = 1.959964;

struct FrequencyInterval {
    QDateTime from; // UTC, the two calls' when()
    QDateTime to;
    double ppm = 0; // positive: the clock ran slow
};

struct AllanPoint {
    double tauSeconds = 0;
    double deviation = 0;     // σ_y(τ), a fraction (1e-6: one ppm)
    int terms = 0;            // overlapping two-sample terms averaged
    int independentTerms = 0; // of them, those that share no interval: the degrees of freedom
    double low = 0;           // 95 % interval of σ_y
    double high = 0;
};

// How far the clock's mean rate over τ strayed from its mean rate over the
// whole record: the root mean square of (y(τ) − mean) over every interval of
// about τ between two points. It is the error a prediction from the mean
// rate would have made over τ at each point of the record. Where the rate
// itself wanders (random-walk frequency noise, a room that warms for a
// season) it is much larger than σ_y(τ), which sees only the change between
// neighbouring intervals.
struct RateErrorPoint {
    double tauSeconds = 0;
    double deviation = 0; // a fraction
    int terms = 0;
};

struct ClockStability {
    QList<FrequencyInterval> frequencies; // oldest first
    QList<AllanPoint> allan;              // shortest τ first; empty: not known yet
    QList<RateErrorPoint> rateError;      // at the same τ, where as many intervals share none
    double baseIntervalSeconds = 0;       // τ₀, the median spacing of consecutive points
    double meanRatePpm = 0;               // Σ Δx / Σ Δt over every interval
    int points = 0;                       // phase points in all segments
    int segments = 0;

    // σ_y at any τ: between the measured τ along the straight line on log
    // scales; below the shortest with the slope of white frequency noise
    // (-½); beyond the longest with the slope of its last two points, but
    // no less than random-walk frequency noise's +½, which a computer's
    // crystal reaches within days as its room warms and cools, and no more
    // than +1, a steady ageing. None without a measured τ.
    std::optional<double> deviationAt(double tauSeconds) const;
    // The rate error at any τ, by the same rules.
    std::optional<double> rateErrorAt(double tauSeconds) const;
};

// calls oldest first, as CallRecord reads them.
ClockStability EstimateStability(const QList<CallEntry> &calls);

// "Between calls the clock wanders about 40 ms a day": σ_y(τ)·τ at one day,
// or at the measured τ nearest to it, or why it is not known yet.
QString WanderText(const ClockStability &stability);

// The offset expected now (service time minus system time) since the newest
// call that set the clock or measured it: after a set none, after a
// measurement what it measured, plus the drift estimate over the time since.
// Its 95 % bound over the elapsed τ: kNormal95·τ times the larger of σ_y(τ)
// (the time error a clock gathers over τ is about τ·σ_y(τ)) and √2 times
// the rate error at τ (the rate of the days ahead need not be the record's
// mean, and where the rate wanders, the rate now strays from the mean
// further than the record's rates did on the whole: the end of a random
// walk lies twice as far from its mean, squared, as its points on average),
// plus τ times the gap between the drift estimate and the record's mean
// rate (the drift estimate counts only calls that set the clock), plus that
// call's own bound when the record gives one.
struct PredictedError {
    std::optional<double> offsetSeconds; // none: nothing to predict from (see unknown)
    std::optional<double> boundSeconds;  // none: the stability is not known yet
    std::optional<QDateTime> since;      // when (UTC) the call it starts from began
    bool sinceSet = false;               // that call set the clock; otherwise it only measured
    double elapsedSeconds = 0;
    QString unknown; // why offsetSeconds or boundSeconds is missing
};

// A call's own 95 % bound in seconds; without one, the bound calls.log
// kept with the call (none: 0).
using CallBound = std::function<std::optional<double>(const CallEntry &)>;

// A time daemon fed after the newest such call, or a call dated after now,
// leaves nothing to predict.
PredictedError PredictError(const QList<CallEntry> &calls, const QDateTime &now,
                            const CallBound &callBound = {});

// "Predicted error now: 0.084 s slow ± 0.031 s (95 %), 3.2 days after the
// last call that set the clock", or why it is not known.
QString PredictedErrorText(const PredictedError &prediction);

// "0.084 s slow", "0.300 s fast", "0.000 s".
QString PredictedOffsetText(double offsetSeconds);
// "0.084 s slow ± 0.031 s (95 %), 3.2 days after the last call that set the
// clock": a prediction with its bound.
QString PredictedErrorValueText(const PredictedError &prediction);

} // namespace tocksmith
