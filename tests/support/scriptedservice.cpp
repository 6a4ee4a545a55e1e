#include "scriptedservice.h"

namespace tocksmith::test {

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// "...045.0 UTC(NIST) *": the advance in force, to a tenth of a millisecond.
QByteArray NistLine(const QDateTime &utc, char marker, MonoTime advance)
{
    const qint64 mjd = utc.date().toJulianDay() - 2400001;
    const double ms = std::chrono::duration<double, std::milli>(advance).count();
    return "\r\n" + QByteArray::number(mjd) + ' ' + utc.toString("yy-MM-dd HH:mm:ss").toLatin1()
        + " 00 0 +.1 " + QByteArray::number(ms, 'f', 1).rightJustified(5, '0') + " UTC(NIST) " + marker;
}

// The delay field in whole milliseconds.
QByteArray Tf583Line(const QDateTime &utc, char marker, MonoTime advance)
{
    return ContextRig::Tf583Line(utc, marker, int(std::chrono::round<milliseconds>(advance).count()));
}

} // namespace

std::span<const LineModel> LineModels()
{
    // Made at the first use, so that tables of other files may start from it.
    static const LineModel models[] = {
        {"nist", NistService(), NistLine, 45ms, false},
        {"tf583", Tf583Service(), Tf583Line, 50ms, true},
    };
    return models;
}

const LineModel &LineModelOf(const TimeService &service)
{
    for (const LineModel &model : LineModels()) {
        if (&model.service == &service)
            return model;
    }
    qFatal("no line model of the service %s", service.key);
}

ScriptedService::ScriptedService(ContextRig &rig, const LineModel &model, MonoTime ahead, MonoTime delay)
    : rig(rig),
      model(model),
      ahead(ahead),
      delay(delay),
      advance(model.assumedAdvance)
{
    rig.port.onEcho = [this](char marker) {
        echoes += marker;
        if (!echoesArrive)
            return;
        // The round trip holds the rest of the on-time character besides the
        // line both ways; the service knows its own character's time.
        const MonoTime sentAt = lastSend + this->rig.characterLateness(this->model.service);
        this->rig.time.after(echoDelay ? echoDelay() : this->delay, [this, sentAt] { echoBack(sentAt); });
    };
    // A tick 300 ms before each of the service's seconds places that
    // second's marker at the advance then in force.
    const MonoTime phase = MonoTime(1s) - ahead % 1s;
    for (int k = 1; k < 120; ++k) {
        const MonoTime second = phase % 1s + MonoTime(std::chrono::seconds(k));
        rig.time.at(second - 300ms, [this, second] {
            const MonoTime send = second - advance;
            this->rig.time.at(send, [this, second, send] { sendLine(second, send); });
        });
    }
}

QByteArray ScriptedService::line(const QDateTime &utc) const
{
    return model.line(utc, calibrated() ? '#' : '*', advance);
}

void ScriptedService::sendLine(MonoTime second, MonoTime send)
{
    if (!rig.modem.online())
        return;
    if (echoedSince < send - 1s)
        consecutive = 0; // the last second's echo never came
    lastSend = send;
    // The service names whole seconds: an advance in fractions of a
    // millisecond must not move the line to the second before.
    const QDateTime near = rig.time.systemUtc().addMSecs(
        std::chrono::duration_cast<milliseconds>(second - send + ahead).count());
    const QDateTime utc = QDateTime::fromSecsSinceEpoch((near.toMSecsSinceEpoch() + 500) / 1000, Qt::UTC);
    ++sent;
    if (onSend)
        onSend(sent);
    const QByteArray text = replaceLine ? replaceLine(sent, utc) : line(utc);
    rig.time.after((lineDelay ? lineDelay() : delay) + rig.characterLateness(model.service),
                   [this, text] { rig.port.receive(text); });
}

void ScriptedService::echoBack(MonoTime sentAt)
{
    echoedSince = rig.time.monotonic();
    if (++consecutive < 3)
        return;
    advance = (rig.time.monotonic() - sentAt) / 2;
    if (model.wholeMilliseconds)
        advance = std::chrono::round<milliseconds>(advance);
}

} // namespace tocksmith::test
