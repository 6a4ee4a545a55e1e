// A helper for the clock-setting tests, run in its own process.
//
//   clocksetter_probe set
//       Sets the clock with the program's own chooser to two seconds ahead of
//       now, and prints {"ok":..,"reason":..,"clockMoved":..}; exits 0 when
//       set, 3 when refused. It refuses to run at all (exit 4) while it holds
//       the right to set the clock: tests start it without that right and
//       check that the refusal is reported and the clock did not move.
//   clocksetter_probe zone-check <UTC instant> <zone hours> <daylight 0|1>
//       Prints what Update would say about those settings at that instant
//       under the system's rules (the TZ the test gives the process), or
//       "same" when the clock will show New Date's time.
#include "clocksetter_system.h"
#include "qteventpump.h"
#include "setsystemclock.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>
#include <ctime>

using namespace tocksmith;

namespace {

constexpr int kCapSysTime = 25;

bool HoldsRightToSetClock()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return true; // cannot tell: assume the worst
    static const QRegularExpression capLine(QStringLiteral("^Cap(Eff|Prm):\\s*([0-9a-f]+)$"));
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QRegularExpressionMatch m = capLine.match(QString::fromLatin1(line));
        if (m.hasMatch() && (m.captured(2).toULongLong(nullptr, 16) >> kCapSysTime) & 1u)
            return true;
    }
    return false;
}

// The wall clock's distance from the monotonic clock: it changes only when
// someone sets the clock (or slews it, by far less than a second).
qint64 WallMinusMonotonicMs()
{
    timespec wall{}, mono{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    return (qint64(wall.tv_sec) - mono.tv_sec) * 1000 + (wall.tv_nsec - mono.tv_nsec) / 1000000;
}

int Set()
{
    if (HoldsRightToSetClock()) {
        std::fprintf(stderr, "clocksetter_probe: holds the right to set the clock; not running\n");
        return 4;
    }
    QtClock clock;
    QtEventPump pump(clock);
    const qint64 before = WallMinusMonotonicMs();
    const ClockSetResult result =
        MakeSystemClockSetter(pump, clock)->setSystemClock(QDateTime::currentDateTimeUtc().addSecs(2));
    const qint64 after = WallMinusMonotonicMs();

    QJsonObject out{{QStringLiteral("ok"), result.ok()},
                    {QStringLiteral("reason"), result.reason},
                    {QStringLiteral("clockMoved"), qAbs(after - before) > 1000}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return result.ok() ? 0 : 3;
}

int ZoneCheck(const QStringList &args)
{
    const QDateTime utc = QDateTime::fromString(args[1], Qt::ISODateWithMs);
    TimeSettings ts;
    ts.zoneOffset = qint16(args[2].toInt());
    ts.daylightSaving = qint16(args[3].toInt());
    const QString text = ZoneDifferenceText(ts, utc, SystemUtcOffsetAt);
    std::printf("%s\n", text.isEmpty() ? "same" : text.toUtf8().constData());
    return utc.isValid() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("set") && args.size() == 1)
        return Set();
    if (args.value(0) == QLatin1String("zone-check") && args.size() == 4)
        return ZoneCheck(args);
    std::fprintf(stderr, "usage: clocksetter_probe set | zone-check <utc> <zone hours> <daylight>\n");
    return 2;
}
