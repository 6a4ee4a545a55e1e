#include "metricsfile.h"

#include "clockstability.h"
#include "driftestimate.h"

#include <QDir>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <cmath>

namespace tocksmith {

namespace {

constexpr int kFigureDecimals = 6;

// One gauge with its HELP and TYPE lines.
QByteArray Gauge(const char *name, const char *help, const QByteArray &value)
{
    return QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + " gauge\n" + name + ' ' + value
        + '\n';
}

QByteArray Figure(double value)
{
    return QByteArray::number(value, 'f', kFigureDecimals);
}

QByteArray UnixTime(const QDateTime &time)
{
    return QByteArray::number(time.toSecsSinceEpoch());
}

} // namespace

QList<CallEntry> CallsWith(QList<CallEntry> recorded, const CallEntry &call)
{
    recorded << ParseCallEntryLine(CallEntryLine(call)).value_or(call);
    return recorded;
}

QByteArray MetricsText(const QList<CallEntry> &calls)
{
    QByteArray text;
    int failures = 0;
    const CallEntry *lastCall = nullptr;
    const CallEntry *lastGood = nullptr;
    for (qsizetype i = calls.size() - 1; i >= 0 && !lastGood; --i) {
        const CallEntry &entry = calls.at(i);
        // A skipped run made no call: it neither fails nor ends a run of
        // failures.
        if (entry.kind == EntryKind::Skipped)
            continue;
        if (!lastCall)
            lastCall = &entry;
        if (entry.ok)
            lastGood = &entry;
        else
            ++failures;
    }
    if (!calls.isEmpty()) {
        const CallEntry &last = calls.last();
        const bool skipped = last.kind == EntryKind::Skipped;
        text += Gauge("tocksmith_last_check_timestamp_seconds",
                      "When the last run called the time service or found no call needed, as a Unix time.",
                      UnixTime(last.when()));
        text += Gauge("tocksmith_last_check_skipped",
                      "1 when the last run made no call, as chronyd kept good time from another source "
                      "or the clock's predicted error was within its threshold; 0 when it called.",
                      skipped ? "1" : "0");
    }
    if (lastCall) {
        text +=
            Gauge("tocksmith_last_call_timestamp_seconds",
                  "Start of the last call to the time service, as a Unix time.", UnixTime(lastCall->when()));
        text += Gauge("tocksmith_last_call_success",
                      "1 when the last call received the time, 0 when it failed.", lastCall->ok ? "1" : "0");
        text += Gauge("tocksmith_last_success_timestamp_seconds",
                      "Start of the last call that received the time, as a Unix time; 0 when none has.",
                      lastGood ? UnixTime(lastGood->when()) : QByteArray("0"));
    }
    if (lastGood) {
        if (lastGood->offsetSeconds && std::isfinite(*lastGood->offsetSeconds))
            text += Gauge("tocksmith_last_offset_seconds",
                          "Service time minus system time found by the last good call; positive: the "
                          "system clock was behind.",
                          Figure(*lastGood->offsetSeconds));
        text += Gauge("tocksmith_last_calibrated", "1 when the last good call measured the line's delay.",
                      lastGood->calibrated ? "1" : "0");
        if (lastGood->uncertaintyMs && std::isfinite(*lastGood->uncertaintyMs))
            text += Gauge("tocksmith_last_uncertainty_seconds",
                          "How far the last good call's offset may be off, 95 % of the time: a few "
                          "milliseconds calibrated, up to a fifth of a second not.",
                          Figure(*lastGood->uncertaintyMs / 1000));
        text += Gauge("tocksmith_last_samples", "Seconds of time code the last good call used.",
                      QByteArray::number(lastGood->samples));
    }
    text += Gauge("tocksmith_consecutive_failures", "Calls that failed since the last good call.",
                  QByteArray::number(failures));
    const DriftEstimate drift = EstimateDrift(calls);
    if (drift.secondsPerDay) {
        text += Gauge("tocksmith_drift_seconds_per_day",
                      "Offset the system clock gathers a day between calls that set it; positive: it "
                      "runs slow.",
                      Figure(*drift.secondsPerDay));
        text += Gauge("tocksmith_drift_calls", "Calls that set the clock the drift estimate rests on.",
                      QByteArray::number(drift.calls));
    }
    // At the last check, which is as good as the moment of writing: the file
    // is written right after its run.
    const PredictedError prediction =
        calls.isEmpty() ? PredictedError{} : PredictError(calls, calls.last().when().toUTC());
    if (prediction.offsetSeconds && prediction.boundSeconds) {
        text += Gauge("tocksmith_predicted_offset_seconds",
                      "Offset the system clock has probably gathered since the last call that set or "
                      "measured it, from the drift; positive: it runs slow.",
                      Figure(*prediction.offsetSeconds));
        text += Gauge("tocksmith_predicted_offset_bound_seconds",
                      "95 % bound of the predicted offset, from the clock's stability between calls.",
                      Figure(*prediction.boundSeconds));
    }
    return text;
}

QString WriteMetricsFile(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
#ifdef Q_OS_UNIX
    // node_exporter reads it as a user of its own, and the service's umask
    // would keep it out; the gauges are no secret.
    written = written && ::fchmod(file.handle(), 0644) == 0;
#endif
    if (!written || !file.commit())
        return QStringLiteral("The metrics file %1 was not written: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return {};
}

} // namespace tocksmith
