#include "contextrig.h"

#include "capture.h"
#include "clocktick.h"
#include "servicechoice.h"

#include <cstring>
#include <memory>

namespace tocksmith::test {

namespace {

// The scheduled service sends for this many seconds at the most.
constexpr int kServiceSeconds = 400;

// When Central European summer time starts (March) or ends (October).
QDateTime ZoneChange(int year, int month)
{
    QDate sunday(year, month, QDate(year, month, 1).daysInMonth());
    while (sunday.dayOfWeek() != Qt::Sunday)
        sunday = sunday.addDays(-1);
    return QDateTime(sunday, QTime(1, 0), Qt::UTC);
}

QByteArray Digits(int value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

} // namespace

ContextRig::ContextRig()
    : ContextRig(noClockSetter)
{
}

ContextRig::ContextRig(ClockSetter &clockSetter)
    : ctx(Devices{port, time, time, clockSetter, view})
{
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    view.ctx = &ctx;
    InstallClockTick(ctx);
}

qint64 ContextRig::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.monotonic()).count();
}

void ContextRig::chooseService(const TimeService &service)
{
    bool useUsno = ctx.timeSettings.useUsno == True;
    ChooseService(service, useUsno, ctx.timeSettings.service);
    ctx.timeSettings.useUsno = useUsno ? True : False;
}

MonoTime ContextRig::characterLateness(const TimeService &service) const
{
    return service.onTimeBefore(LineBitRate(ctx.session, port));
}

void ContextRig::feedService(const TimeService &service, MonoTime ahead, int lines,
                             std::function<QByteArray(const QDateTime &)> line)
{
    if (!line)
        line = [&service](const QDateTime &utc) { return ServiceLine(service, utc); };
    auto sent = std::make_shared<int>(0);
    // The system clock starts on a whole second; lines go at whole seconds of
    // the service's clock.
    const MonoTime phase = MonoTime(std::chrono::seconds(1)) - ahead % std::chrono::seconds(1);
    for (int k = 0; k < kServiceSeconds; ++k) {
        time.at(phase % std::chrono::seconds(1) + std::chrono::seconds(k),
                [this, &service, ahead, lines, line, sent] {
                    if (!modem.online() || *sent >= lines)
                        return;
                    ++*sent;
                    const QDateTime serviceTime = time.systemUtc().addMSecs(
                        std::chrono::duration_cast<std::chrono::milliseconds>(ahead).count());
                    time.after(characterLateness(service),
                               [this, text = line(serviceTime)] { port.receive(text); });
                });
    }
}

namespace {

// The tests' line maker of each service, by its key.
struct LineMaker {
    const char *key;
    QByteArray (*line)(const QDateTime &utc);
};

const LineMaker kLineMakers[] = {
    {"nist", ContextRig::NistLine},
    {"usno", ContextRig::UsnoLine},
    {"tf583", [](const QDateTime &utc) { return ContextRig::Tf583Line(utc); }},
};

} // namespace

QByteArray ContextRig::ServiceLine(const TimeService &service, const QDateTime &utc)
{
    for (const LineMaker &maker : kLineMakers) {
        if (std::strcmp(maker.key, service.key) == 0)
            return maker.line(utc);
    }
    qFatal("the context rig makes no lines of the service %s", service.key);
}

QByteArray ContextRig::NistLine(const QDateTime &utc)
{
    const qint64 mjd = utc.date().toJulianDay() - 2400001;
    return "\r\n" + QString::number(mjd).toLatin1() + ' ' + utc.toString("yy-MM-dd HH:mm:ss").toLatin1()
        + " 00 0 +.1 045.0 UTC(NIST) *";
}

QByteArray ContextRig::UsnoLine(const QDateTime &utc)
{
    const qint64 mjd = utc.date().toJulianDay() - 2400001;
    return QString::number(mjd).toLatin1() + ' '
        + QString::number(utc.date().dayOfYear()).rightJustified(3, '0').toLatin1() + ' '
        + utc.toString("HHmmss").toLatin1() + " UTC\r\n*\r\n";
}

QByteArray ContextRig::Tf583Line(const QDateTime &utc, char flag, int delayMs)
{
    const int year = utc.date().year();
    const QDateTime spring = ZoneChange(year, 3);
    const QDateTime autumn = ZoneChange(year, 10);
    const bool summer = utc >= spring && utc < autumn;
    const int ahead = (summer ? 2 : 1) * 3600;
    const QDateTime local = utc.addSecs(ahead);
    const QDate day = local.date();
    char hourMark = ':';
    if (utc >= autumn.addSecs(-3600) && utc < autumn)
        hourMark = 'A';
    else if (utc >= autumn && utc < autumn.addSecs(3600))
        hourMark = 'B';
    const QDateTime change = (utc < spring       ? spring
                                  : utc < autumn ? autumn
                                                 : ZoneChange(year + 1, 3))
                                 .addSecs(ahead);
    const qint64 mjd = utc.date().toJulianDay() - 2400001;
    return local.toString("yyyy-MM-dd HH").toLatin1() + hourMark + local.toString("mm:ss").toLatin1()
        + (summer ? " MESZ " : " MEZ  ") + QByteArray::number(day.dayOfWeek()) + Digits(day.weekNumber(), 2)
        + Digits(day.dayOfYear(), 3) + change.toString("MMddHH").toLatin1()
        + utc.toString("yyyyMMddHHmm").toLatin1() + Digits(int(mjd), 5) + "+1000" + Digits(delayMs, 3) + '0'
        + QByteArray(14, ' ') + flag + "\r\n";
}

} // namespace tocksmith::test
