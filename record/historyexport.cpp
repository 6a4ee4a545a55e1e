#include "historyexport.h"

#include "driftestimate.h"
#include "stabilityreport.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace tocksmith {

namespace {

constexpr int kFigureDecimals = 6;

QByteArray Figure(const std::optional<double> &value)
{
    if (!value || !std::isfinite(*value))
        return QByteArrayLiteral("null");
    return QByteArray::number(*value, 'f', kFigureDecimals);
}

QByteArray Bool(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

// Quoted when it holds a separator, a quote or a line break; a quote inside
// is doubled.
QByteArray CsvField(const QString &text)
{
    QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\n') || field.contains('\r'))
        field = '"' + field.replace('"', "\"\"") + '"';
    return field;
}

// Empty where the call has none (a failure, a line of an older version).
QByteArray BoundField(const CallEntry &call)
{
    if (!call.ok || !call.uncertaintyMs || !std::isfinite(*call.uncertaintyMs))
        return {};
    return QByteArray::number(*call.uncertaintyMs, 'f', 2);
}

} // namespace

QString HistoryText(const QList<CallEntry> &calls)
{
    const DriftEstimate drift = EstimateDrift(calls);
    return HistoryTable(calls.mid(std::max<qsizetype>(0, calls.size() - kHistoryRows))) + u'\n'
        + DriftText(drift) + u'\n' + LastGoodCallText(drift) + u'\n';
}

QByteArray HistoryJson(const QList<CallEntry> &calls)
{
    const DriftEstimate drift = EstimateDrift(calls);
    QByteArray json = "{\"calls\": [";
    for (qsizetype i = 0; i < calls.size(); ++i)
        json += (i > 0 ? ",\n" : "\n") + CallEntryLine(calls.at(i));
    json += "\n], \"drift\": {\"secondsPerDay\": " + Figure(drift.secondsPerDay) + ", \"ppm\": "
        + Figure(drift.ppm()) + ", \"calls\": " + QByteArray::number(drift.calls) + ", \"intervals\": "
        + QByteArray::number(drift.intervals) + ", \"days\": " + Figure(drift.days) + "}, \"lastGoodCall\": "
        + (drift.lastGoodCall ? '"' + drift.lastGoodCall->toString(Qt::ISODate).toLatin1() + '"'
                              : QByteArrayLiteral("null"))
        + "}\n";
    return json;
}

QString HistoryText(const QList<CallEntry> &calls, const QDateTime &now)
{
    return HistoryText(calls) + u'\n' + StabilityText(calls, now);
}

QByteArray HistoryJson(const QList<CallEntry> &calls, const QDateTime &now)
{
    QByteArray json = HistoryJson(calls);
    json.chop(2); // "}\n"
    const auto member = [](const char *name, const QJsonObject &object) {
        return QByteArray(", \"") + name + "\": " + QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    json += member("stability", StabilityJson(EstimateStability(calls)))
        + member("predictedError", PredictedErrorJson(PredictError(calls, now), now)) + "}\n";
    return json;
}

QByteArray HistoryCsv(const QList<CallEntry> &calls)
{
    // The number that answered came with lists of numbers, the kind of a
    // line with skipped and cancelled runs: a record from before them keeps
    // the columns it always had.
    const bool anyAnswered = std::any_of(calls.cbegin(), calls.cend(),
                                         [](const CallEntry &call) { return !call.answered.isEmpty(); });
    const bool anyKind = std::any_of(calls.cbegin(), calls.cend(),
                                     [](const CallEntry &call) { return call.kind != EntryKind::Call; });
    QByteArray csv = "start,service,number,ok,result,offset,calibrated,samples,clock";
    const bool anyBound = std::any_of(calls.cbegin(), calls.cend(),
                                      [](const CallEntry &call) { return call.uncertaintyMs.has_value(); });
    csv += anyAnswered ? ",answered" : "";
    csv += anyKind ? ",kind" : "";
    csv += anyBound ? ",uncertaintyMs\n" : "\n";
    for (const CallEntry &call : calls) {
        const QByteArray offset = call.offsetSeconds && std::isfinite(*call.offsetSeconds)
            ? QByteArray::number(*call.offsetSeconds, 'f', kFigureDecimals)
            : QByteArray();
        // A skipped run made no call: nothing succeeded or failed, nothing
        // was calibrated or sampled.
        const bool skipped = call.kind == EntryKind::Skipped;
        csv += CsvField(call.start.toUTC().toString(Qt::ISODate)) + ',' + CsvField(call.service) + ','
            + CsvField(call.number) + ',' + (skipped ? QByteArray() : Bool(call.ok)) + ','
            + CsvField(call.result) + ',' + offset + ',' + (skipped ? QByteArray() : Bool(call.calibrated))
            + ',' + (skipped ? QByteArray() : QByteArray::number(call.samples)) + ','
            + CsvField(ClockActionText(call.clock))
            + (anyAnswered ? ',' + CsvField(call.answered) : QByteArray())
            + (anyKind ? ',' + CsvField(EntryKindText(call.kind)) : QByteArray())
            + (anyBound ? ',' + BoundField(call) : QByteArray()) + '\n';
    }
    return csv;
}

} // namespace tocksmith
