#include "modelledline.h"

#include "contextrig.h"
#include "scriptedservice.h"
#include "syncsession.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace tocksmith::test {

namespace {

using namespace std::chrono_literals;

// Drawn by hand from the generator, whose sequence the standard fixes, so
// that the calls are the same whatever the standard library.
struct Draws {
    explicit Draws(std::uint32_t seed)
        : generator(seed)
    {
    }
    double uniform() { return (double(generator()) + 0.5) / 4294967296.0; }
    double normal()
    {
        const double radius = std::sqrt(-2 * std::log(uniform()));
        return radius * std::cos(2 * std::numbers::pi * uniform());
    }
    std::mt19937 generator;
};

MonoTime Ms(double ms)
{
    return std::chrono::duration_cast<MonoTime>(std::chrono::duration<double, std::milli>(ms));
}

// A USNO line sends its marker at its second and assumes no delay.
QByteArray UsnoModelLine(const QDateTime &utc, char, MonoTime)
{
    return ContextRig::UsnoLine(utc);
}

const LineModel &ModelOf(const TimeService &service)
{
    static const LineModel usno{"usno", UsnoService(), UsnoModelLine, 0ms, false};
    return &service == &UsnoService() ? usno : LineModelOf(service);
}

} // namespace

ModelledCall RunModelledCall(const LineConditions &line, std::uint32_t seed)
{
    auto draws = std::make_shared<Draws>(seed);
    ContextRig rig;
    rig.chooseService(line.service);
    rig.ctx.calibrateLineDelay = line.calibrate;
    // Anywhere in the second, up to five seconds ahead.
    // Whole milliseconds, as the service names its seconds.
    const MonoTime ahead = std::chrono::milliseconds(qint64(draws->uniform() * 5000));
    ScriptedService service(rig, ModelOf(line.service), ahead, Ms(line.oneWayMs));
    const double asymmetry = (2 * draws->uniform() - 1) * line.asymmetryMs;
    const auto jittered = [draws, jitter = line.jitterMs](double ms) {
        // A line is never faster than light, nor much faster than its usual.
        return Ms(std::max(ms - 3 * jitter, ms + jitter * draws->normal()));
    };
    service.lineDelay = [jittered, ms = line.oneWayMs] { return jittered(ms); };
    service.echoDelay = [jittered, ms = line.oneWayMs + asymmetry] { return jittered(ms); };
    service.replaceLine = [&service, draws, lost = line.lostLines](int, const QDateTime &utc) {
        QByteArray text = service.line(utc);
        const double draw = draws->uniform();
        if (draw < lost)
            return QByteArray();
        if (draw < lost * 1.5) {
            // The last digit of the second changed by noise.
            QByteArray second = utc.toString("mm:ss").toLatin1();
            qsizetype at = text.indexOf(second);
            if (at < 0) {
                second = utc.toString("HHmmss").toLatin1(); // USNO's
                at = text.indexOf(second);
            }
            if (at >= 0) {
                at += second.size() - 1;
                text[at] = char('0' + (text[at] - '0' + 1) % 10);
            }
        }
        return text;
    };

    RunSyncSession(rig.ctx, {});

    ModelledCall call;
    call.received = rig.ctx.session.state == StateReceived;
    if (!call.received)
        return call;
    const ReceivedTime &received = rig.ctx.session.received;
    call.calibrated = received.calibrated;
    call.errorMs = (received.offsetSeconds - std::chrono::duration<double>(ahead).count()) * 1000;
    call.boundMs = received.uncertaintyMs;
    return call;
}

} // namespace tocksmith::test
