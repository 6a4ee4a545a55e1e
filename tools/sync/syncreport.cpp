#include "syncreport.h"

#include "servicechoice.h"
#include "setsystemclock.h"
#include "timeservice.h"
#include "uncertainty.h"

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>

namespace tocksmith {

namespace {

// Microseconds, as "utc".
constexpr int kOffsetDecimals = 6;

QByteArray JsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// How the time was taken: the marker of the last line, the service's advance,
// the samples and their spread, whether the line was calibrated, and the leap
// flag, DUT1 and the line delay where the service sends them.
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
    out += ", \"uncertaintyMs\": " + QByteArray::number(received.uncertaintyMs, 'f', 2);
    if (received.clockStepped)
        out += ", \"clockStepped\": true";
    if (received.leap)
        out += ", \"leap\": " + QByteArray::number(int(*received.leap));
    if (received.dut1)
        out += ", \"dut1\": " + QByteArray::number(*received.dut1, 'f', 1);
    if (received.delayMs)
        out += ", \"delayMs\": " + QByteArray::number(*received.delayMs, 'f', 0);
    return out;
}

// "2026-12-16T07:11:46.000412Z": to the microsecond, as the stamps are good
// to a few of them.
QString UtcText(UtcTime utc)
{
    using namespace std::chrono;
    const auto wholeSeconds = floor<seconds>(utc);
    const auto micros = duration_cast<microseconds>(utc - wholeSeconds).count();
    return QDateTime::fromSecsSinceEpoch(wholeSeconds.time_since_epoch().count(), Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + u'.' + QString::number(micros).rightJustified(6, u'0') + u'Z';
}

} // namespace

QByteArray ReceivedText(const ReceivedTime &received)
{
    return received.decodedDateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

QString ConsoleUtcOffsetText(int secondsEast)
{
    const int minutes = qAbs(secondsEast) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(QChar(secondsEast < 0 ? u'-' : u'+'))
        .arg(minutes / 60, 2, 10, QChar(u'0'))
        .arg(minutes % 60, 2, 10, QChar(u'0'));
}

QByteArray ReceivedReport(const ReceivedTime &received, const TimeSettings &settings)
{
    // Positive offset: the service is ahead, so the system clock is slow.
    const double offset = received.offsetSeconds;
    const QString text =
        QStringLiteral("%1 %2; clock %3 s %4, %5; line %6")
            .arg(QString::fromLatin1(ReceivedText(received)),
                 ConsoleUtcOffsetText(SettingsUtcOffset(settings)), QString::number(std::abs(offset), 'f', 3),
                 offset < 0 ? QStringLiteral("fast") : QStringLiteral("slow"),
                 UncertaintyText(received.uncertaintyMs, u"+/-"),
                 received.calibrated ? QStringLiteral("calibrated") : QStringLiteral("not calibrated"));
    return text.toLatin1();
}

QByteArray SuccessJson(const Session &session, const TimeSettings &settings)
{
    const ReceivedTime &received = session.received;
    return "{\"service\": " + JsonString(QString::fromLatin1(ServiceFor(settings).name))
        + ", \"timeCode\": " + JsonString(session.timeCode) + ", \"received\": "
        + JsonString(received.decodedDateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
        + ", \"utc\": " + JsonString(UtcText(ToUtcTime(received.markerUtc))) + ", \"offset\": "
        + QByteArray::number(received.offsetSeconds, 'f', kOffsetDecimals) + HowTakenJson(received) + "}";
}

QByteArray ErrorJson(const QString &message, const QString &reason)
{
    if (reason.isEmpty())
        return "{\"error\": " + JsonString(message) + "}";
    return "{\"error\": " + JsonString(message) + ", \"reason\": " + JsonString(reason) + "}";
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
    out += result.ok() ? ", \"clockSet\": true"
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

QByteArray WithMember(const QByteArray &json, const char *name, const QJsonObject &value)
{
    return json.left(json.lastIndexOf('}')) + ", \"" + name
        + "\": " + QJsonDocument(value).toJson(QJsonDocument::Compact) + "}";
}

QByteArray SkippedJson(const QString &reason)
{
    return "{\"skipped\": " + JsonString(reason) + "}";
}

} // namespace tocksmith
