// A context wired to a scripted modem on fake time, with a view that notes the
// sessionState at every toolbar update, and a time service that sends one line
// a second, each closed by its "*" at the instant the line names.
#pragma once

#include "context.h"
#include "fakeserialport.h"
#include "recordingview.h"
#include "scriptedmodem.h"
#include "scriptedtime.h"
#include "clocktick.h"
#include "syncsession.h"

#include <QList>
#include <functional>
#include <memory>
#include <map>

namespace tocksmith::test {

class StateRecordingView : public RecordingView {
public:
    void setToolbarEnabled(const ToolbarRow &row) override
    {
        RecordingView::setToolbarEnabled(row);
        if (ctx)
            states << ctx->sessionState;
    }
    void setStatusText(const QString &text) override
    {
        RecordingView::setStatusText(text);
        if (auto hook = onStatus.find(text); hook != onStatus.end()) {
            auto fn = std::move(hook->second);
            onStatus.erase(hook);
            fn();
        }
    }

    const Context *ctx = nullptr;
    QList<qint16> states;
    // Runs once, the first time the status shows the text.
    std::map<QString, std::function<void()>> onStatus;
};

struct SessionRig {
    enum class Service { Nist, Usno };

    SessionRig()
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

    // The service's lines from now on, one a second while the modem is
    // online, its clock `ahead` of the system clock; `lines` limits how many
    // are sent, `line` makes each line from the service's time.
    void feedService(Service service, MonoTime ahead, int lines = 1000,
                     std::function<QByteArray(const QDateTime &)> line = {})
    {
        if (!line)
            line = service == Service::Nist ? NistLine : UsnoLine;
        auto sent = std::make_shared<int>(0);
        // The system clock starts on a whole second; lines go at whole
        // seconds of the service's clock.
        const MonoTime phase = MonoTime(std::chrono::seconds(1)) - ahead % std::chrono::seconds(1);
        for (int k = 0; k < 400; ++k) {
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

    static QByteArray NistLine(const QDateTime &utc)
    {
        const qint64 mjd = utc.date().toJulianDay() - 2400001;
        return "\r\n" + QString::number(mjd).toLatin1() + ' ' + utc.toString("yy-MM-dd HH:mm:ss").toLatin1()
               + " 00 0 +.1 045.0 UTC(NIST) *";
    }

    static QByteArray UsnoLine(const QDateTime &utc)
    {
        const qint64 mjd = utc.date().toJulianDay() - 2400001;
        return "\r\n" + QString::number(mjd).toLatin1() + ' '
               + QString::number(utc.date().dayOfYear()).rightJustified(3, '0').toLatin1() + ' '
               + utc.toString("HHmmss").toLatin1() + " UTC*";
    }

    ScriptedTime time;
    FakeSerialPort port{time};
    ScriptedModem modem{port, time};
    StateRecordingView view;
    Context ctx;
};

} // namespace tocksmith::test
