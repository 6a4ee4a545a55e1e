#include "chronystatus.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace tocksmith {

namespace {

// The fields of a tracking line: reference id (hex), name or address,
// stratum, reference time, system time offset, last offset, RMS offset,
// frequency, residual frequency, skew, root delay, root dispersion, update
// interval, leap status.
enum TrackingField {
    FieldRefid = 0,
    FieldSource = 1,
    FieldStratum = 2,
    FieldRootDelay = 10,
    FieldRootDispersion = 11,
    FieldLeapStatus = 13,
    TrackingFields = 14,
};
constexpr int kRefidLength = 4;
constexpr int kDistanceDecimals = 3;
constexpr int kKillWaitMs = 2000;

QString Seconds(double value)
{
    return QString::number(value, 'f', kDistanceDecimals) + QStringLiteral(" s");
}

QString ChronycExecutable()
{
    // chronyc is in /usr/bin; a service's PATH may be short.
    QString found = QStandardPaths::findExecutable(QStringLiteral("chronyc"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("chronyc"),
                                               {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
    return found;
}

} // namespace

std::optional<ChronyTracking> ParseChronyTracking(const QString &line)
{
    const QStringList fields = line.trimmed().split(u',');
    if (fields.size() != TrackingFields)
        return std::nullopt;
    bool refidOk = false;
    bool stratumOk = false;
    bool delayOk = false;
    bool dispersionOk = false;
    ChronyTracking tracking;
    tracking.refid = fields.at(FieldRefid).toUInt(&refidOk, 16);
    tracking.source = fields.at(FieldSource);
    tracking.stratum = fields.at(FieldStratum).toInt(&stratumOk);
    tracking.rootDelay = fields.at(FieldRootDelay).toDouble(&delayOk);
    tracking.rootDispersion = fields.at(FieldRootDispersion).toDouble(&dispersionOk);
    tracking.leapStatus = fields.at(FieldLeapStatus);
    if (!refidOk || !stratumOk || !delayOk || !dispersionOk || tracking.leapStatus.isEmpty())
        return std::nullopt;
    return tracking;
}

quint32 RefidFromText(const QString &refid)
{
    // Left-aligned, padded with zero bytes, as chronyd packs a refclock's refid.
    const QByteArray bytes = refid.toLatin1().left(kRefidLength);
    quint32 value = 0;
    for (int i = 0; i < kRefidLength; ++i)
        value = (value << 8) | (i < bytes.size() ? quint8(bytes.at(i)) : 0);
    return value;
}

ChronyVerdict JudgeChronyTracking(const ChronyTracking &tracking, quint32 ownRefid, double maxDistance)
{
    if (!tracking.synchronised())
        return {false, QStringLiteral("chronyd is not synchronised")};
    if (tracking.refid == ownRefid)
        return {false,
                QStringLiteral("chronyd follows this program's own reference clock (%1)")
                    .arg(tracking.source)};
    if (tracking.refid == kChronyLocalRefid)
        return {false, QStringLiteral("chronyd serves only its own clock (local)")};
    const double distance = tracking.rootDistance();
    if (!(distance <= maxDistance))
        return {false,
                QStringLiteral("chronyd's root distance %1 to %2 is over %3")
                    .arg(Seconds(distance), tracking.source, Seconds(maxDistance))};
    return {true,
            QStringLiteral("chronyd is synchronised to %1 (stratum %2, root distance %3)")
                .arg(tracking.source)
                .arg(tracking.stratum)
                .arg(Seconds(distance))};
}

ChronyQuery QueryChronyTracking(const QString &host, int timeoutMs)
{
    ChronyQuery query;
    const QString chronyc = ChronycExecutable();
    if (chronyc.isEmpty()) {
        query.error = QStringLiteral("chronyc is not installed");
        return query;
    }
    QStringList arguments;
    if (!host.isEmpty())
        arguments << QStringLiteral("-h") << host;
    // Numbers, not names: no lookup may hold it up.
    arguments << QStringLiteral("-n") << QStringLiteral("-c") << QStringLiteral("tracking");
    QProcess process;
    process.start(chronyc, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
        query.error = process.error() == QProcess::FailedToStart
            ? QStringLiteral("chronyc could not be started: %1").arg(process.errorString())
            : QStringLiteral("chronyc did not answer within %1 s").arg(timeoutMs / 1000);
        return query;
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        query.error = QStringLiteral("chronyc failed: %1")
                          .arg(said.isEmpty() ? output.trimmed() : said.section(u'\n', 0, 0));
        return query;
    }
    query.tracking = ParseChronyTracking(output.section(u'\n', 0, 0));
    if (!query.tracking)
        query.error = QStringLiteral("chronyc's tracking line could not be read: %1").arg(output.trimmed());
    return query;
}

} // namespace tocksmith
