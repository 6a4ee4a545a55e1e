#include "contextrig.h"

#include "clocktick.h"

#include <memory>

namespace tocksmith::test {

namespace {

// The scheduled service sends for this many seconds at the most.
constexpr int kServiceSeconds = 400;

} // namespace

ContextRig::ContextRig()
{
    SetModemDefaults(ctx.modemSettings);
    SetTimeDefaults(ctx.timeSettings);
    view.ctx = &ctx;
    ctx.view = &view;
    ctx.port = &port;
    ctx.pump = &time;
    ctx.clock = &time;
    InstallClockTick(ctx);
}

qint64 ContextRig::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.monotonic()).count();
}

void ContextRig::feedService(Service service, MonoTime ahead, int lines,
                             std::function<QByteArray(const QDateTime &)> line)
{
    if (!line)
        line = service == Service::Nist ? NistLine : UsnoLine;
    auto sent = std::make_shared<int>(0);
    // The system clock starts on a whole second; lines go at whole seconds of
    // the service's clock.
    const MonoTime phase = MonoTime(std::chrono::seconds(1)) - ahead % std::chrono::seconds(1);
    for (int k = 0; k < kServiceSeconds; ++k) {
        time.at(phase % std::chrono::seconds(1) + std::chrono::seconds(k), [this, ahead, lines, line, sent] {
            if (!modem.online() || *sent >= lines)
                return;
            ++*sent;
            const QDateTime service = time.systemUtc().addMSecs(
                std::chrono::duration_cast<std::chrono::milliseconds>(ahead).count());
            port.receive(line(service));
        });
    }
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

} // namespace tocksmith::test
