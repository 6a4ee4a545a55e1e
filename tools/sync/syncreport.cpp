#include "syncreport.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tocksmith {

namespace {

QByteArray JsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray ReceivedText(const Context &ctx)
{
    return ctx.receivedTime.decodedDateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

QByteArray SuccessJson(const Context &ctx)
{
    const qint64 offsetMs = ctx.receivedTime.systemUtcAtMarker.msecsTo(ctx.receivedTime.markerUtc);
    return "{\"service\": " + JsonString(ctx.timeSettings.useUsno == True ? "USNO" : "NIST")
           + ", \"timeCode\": " + JsonString(ctx.timeSettings.timeCode)
           + ", \"received\": " + JsonString(ctx.receivedTime.decodedDateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
           + ", \"utc\": " + JsonString(ctx.receivedTime.markerUtc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z')
           + ", \"offset\": " + QByteArray::number(double(offsetMs) / 1000.0, 'f', 3) + "}";
}

QByteArray ErrorJson(const QString &message)
{
    return "{\"error\": " + JsonString(message) + "}";
}

QByteArray WithSettingsWarning(const QByteArray &json, const QString &warning)
{
    if (warning.isEmpty())
        return json;
    return json.left(json.lastIndexOf('}')) + ", \"settingsWarning\": " + JsonString(warning) + "}";
}

QByteArray WithClockResult(const QByteArray &json, const ClockSetResult &result)
{
    QByteArray out = json.left(json.lastIndexOf('}'));
    out += result.ok ? ", \"clockSet\": true" : ", \"clockSet\": false, \"clockError\": " + JsonString(result.reason);
    // The instant set, though the clock was stepped by its distance from the
    // system time: that is what the user asked for.
    if (result.utc.isValid())
        out += ", \"clockSetTo\": " + JsonString(result.utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z');
    return out + "}";
}

QByteArray WithSamplesSent(const QByteArray &json, int samplesSent)
{
    return json.left(json.lastIndexOf('}')) + ", \"samplesSent\": " + QByteArray::number(samplesSent) + "}";
}

} // namespace tocksmith
