#include "linerecord.h"

#include <QStringList>

namespace tocksmith {

namespace {

void Put(QJsonObject &json, const char *name, const std::optional<int> &value)
{
    if (value)
        json.insert(QLatin1String(name), *value);
}

std::optional<int> Int(const QJsonObject &json, const char *name)
{
    const QJsonValue value = json.value(QLatin1String(name));
    return value.isDouble() ? std::optional<int>(value.toInt()) : std::nullopt;
}

} // namespace

QJsonObject CallLineJson(const CallLine &line)
{
    QJsonObject json;
    Put(json, "roundTripMs", line.roundTripMs);
    Put(json, "receivedDbm", line.receivedLevelDbm);
    Put(json, "transmitDbm", line.transmitLevelDbm);
    Put(json, "noiseDbm", line.noiseLevelDbm);
    Put(json, "retrains", line.retrains);
    Put(json, "carrierLosses", line.carrierLosses);
    Put(json, "terminationCause", line.terminationCause);
    if (!line.termination.isEmpty())
        json.insert(QLatin1String("termination"), line.termination);
    json.insert(QLatin1String("echoes"), line.echoes);
    json.insert(QLatin1String("packetSwitched"), line.packetSwitched);
    if (line.accuracyMs)
        json.insert(QLatin1String("accuracyMs"), *line.accuracyMs);
    json.insert(QLatin1String("verdict"), line.verdict);
    return json;
}

std::optional<CallLine> CallLineFromJson(const QJsonObject &json)
{
    if (!json.value(QLatin1String("verdict")).isString())
        return std::nullopt;
    CallLine line;
    line.roundTripMs = Int(json, "roundTripMs");
    line.receivedLevelDbm = Int(json, "receivedDbm");
    line.transmitLevelDbm = Int(json, "transmitDbm");
    line.noiseLevelDbm = Int(json, "noiseDbm");
    line.retrains = Int(json, "retrains");
    line.carrierLosses = Int(json, "carrierLosses");
    line.terminationCause = Int(json, "terminationCause");
    line.termination = json.value(QLatin1String("termination")).toString();
    line.echoes = json.value(QLatin1String("echoes")).toInt();
    line.packetSwitched = json.value(QLatin1String("packetSwitched")).toBool();
    if (const QJsonValue accuracy = json.value(QLatin1String("accuracyMs")); accuracy.isDouble())
        line.accuracyMs = accuracy.toDouble();
    line.verdict = json.value(QLatin1String("verdict")).toString();
    return line;
}

QString CallLineText(const CallLine &line)
{
    QStringList figures;
    if (line.roundTripMs)
        figures << QStringLiteral("round trip %1 ms").arg(*line.roundTripMs);
    if (line.receivedLevelDbm)
        figures << QStringLiteral("received %1 dBm").arg(*line.receivedLevelDbm);
    if (line.transmitLevelDbm)
        figures << QStringLiteral("transmitted %1 dBm").arg(*line.transmitLevelDbm);
    if (line.noiseLevelDbm)
        figures << QStringLiteral("noise %1 dBm").arg(*line.noiseLevelDbm);
    if (line.retrains)
        figures << QStringLiteral("%1 retrains").arg(*line.retrains);
    if (line.carrierLosses)
        figures << QStringLiteral("%1 carrier losses").arg(*line.carrierLosses);
    if (!line.termination.isEmpty())
        figures << QStringLiteral("ended: %1").arg(line.termination);
    if (line.echoes > 0)
        figures << QStringLiteral("%1 echoes measured").arg(line.echoes);
    const QString verdict = line.verdict.isEmpty() ? QString() : line.verdict + u'.';
    return figures.isEmpty() ? verdict : figures.join(QStringLiteral(", ")) + QStringLiteral(". ") + verdict;
}

} // namespace tocksmith
