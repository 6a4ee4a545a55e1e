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

// How the time was taken: the marker of the last line, the service's advance,
// the samples and their spread, whether the line was calibrated, and the leap
// flag and DUT1 where the service sends them.
QByteArray HowTakenJson(const ReceivedTime &received)
{
    QByteArray out;
    if (received.marker)
        out += ", \"marker\": " + JsonString(QString(QLatin1Char(received.marker)));
    if (received.advanceMs)
        out += ", \"advanceMs\": " + QByteArray::number(*received.advanceMs, 'f', 1);
    out += ", \"samples\": " + QByteArray::number(received.samples);
    out += ", \"spreadMs\": " + QByteArray::number(received.spreadMs, 'f', 1);
    out += QByteArray(", \"calibrated\": ") + (received.calibrated ? "true" : "false");
    if (received.leap)
        out += ", \"leap\": " + QByteArray::number(*received.leap);
    if (received.dut1)
        out += ", \"dut1\": " + QByteArray::number(*received.dut1, 'f', 1);
    return out;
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
        + ", \"timeCode\": " + JsonString(ctx.timeSettings.timeCode) + ", \"received\": "
        + JsonString(ctx.receivedTime.decodedDateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
        + ", \"utc\": "
        + JsonString(ctx.receivedTime.markerUtc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z')
        + ", \"offset\": " + QByteArray::number(double(offsetMs) / 1000.0, 'f', 3)
        + HowTakenJson(ctx.receivedTime) + "}";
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
    out += result.ok ? ", \"clockSet\": true"
                     : ", \"clockSet\": false, \"clockError\": " + JsonString(result.reason);
    // The instant set, though the clock was stepped by its distance from the
    // system time: that is what the user asked for.
    if (result.utc.isValid())
        out += ", \"clockSetTo\": "
            + JsonString(result.utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z');
    return out + "}";
}

QByteArray WithSamplesSent(const QByteArray &json, int samplesSent)
{
    return json.left(json.lastIndexOf('}')) + ", \"samplesSent\": " + QByteArray::number(samplesSent) + "}";
}

QByteArray SkippedJson(const QString &reason)
{
    return "{\"skipped\": " + JsonString(reason) + "}";
}

} // namespace tocksmith
