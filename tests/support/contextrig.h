// A context as the window program has one, on fakes: the built-in settings,
// scripted time for its clock and pump, a fake port with a scripted modem on
// it (port 1), a recording view that notes the session.state at every toolbar
// update, and the clock tick installed. A test changes what it needs:
//
//   ContextRig rig;
//   rig.modem.dialOutcome = ScriptedModem::Dial::Busy;
//   rig.feedService(NistService(), 2s); // the service, 2 s ahead
//   RunSyncSession(rig.ctx);
//
// A test that brings a view of its own keeps this one in the context (it
// only records) and passes its own where it is wanted. The clock setter is
// given at construction (ContextRig rig(fake);); without one the context has
// none that may set the clock.
//
// InertDevices are devices for the tests that need a context but touch no
// device (start-up, the windows drawn without a call): time that stands
// still, a port with nothing on it, no setter, no screen.
#pragma once

#include "clocksetter.h"
#include "context.h"
#include "fakeserialport.h"
#include "recordingview.h"
#include "scriptedmodem.h"
#include "scriptedtime.h"
#include "timeservice.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>

namespace tocksmith::test {

struct InertDevices {
    Devices devices() { return devices(view); }
    Devices devices(SessionView &screen) { return {port, time, time, clockSetter, screen}; }

    ScriptedTime time;
    FakeSerialPort port{time};
    NoClockSetter clockSetter;
    NullSessionView view;
};

struct ContextRig {
    ContextRig();
    explicit ContextRig(ClockSetter &clockSetter);
    ContextRig(const ContextRig &) = delete;
    ContextRig &operator=(const ContextRig &) = delete;

    qint64 nowMs() const;

    // The settings choose `service` as Options → Time leaves them (the
    // file's NIST/USNO line, or the preference's key); the number to dial
    // stays as it is.
    void chooseService(const TimeService &service);

    // The service's lines from now on, one a second while the modem is
    // online, its clock `ahead` of the system clock, each with its on-time
    // byte at the instant the line names (ServiceLine); `lines` limits how
    // many are sent, `line` makes each line from the service's time in place
    // of the service's own.
    void feedService(const TimeService &service, MonoTime ahead, int lines = 1000,
                     std::function<QByteArray(const QDateTime &)> line = {});
    // How long after its second, on the line the call connected at, the
    // service's on-time byte is whole and read: a line's text reaches the
    // port that much after the instant it marks, as on a real line.
    MonoTime characterLateness(const TimeService &service) const;

    // A sound line of the service for a UTC second, with its on-time bytes,
    // by the service's row in the tests' table of line makers (NIST: CR LF,
    // the line, "*"; USNO: the line, CR LF, "*", CR LF; TF.583: the line
    // with its "*", CR, LF). A service without a row there stops the test.
    static QByteArray ServiceLine(const TimeService &service, const QDateTime &utc);

    static QByteArray NistLine(const QDateTime &utc);
    static QByteArray UsnoLine(const QDateTime &utc);
    // A TF.583 line, CR LF included, with the zone of Central Europe as
    // today's rule has it (summer time from the last Sunday of March to the
    // last Sunday of October, 01:00 UTC), no leap second, DUT1 +0.1 s.
    static QByteArray Tf583Line(const QDateTime &utc, char flag = '*', int delayMs = 50);

    ScriptedTime time;
    FakeSerialPort port{time};
    ScriptedModem modem{port, time};
    RecordingView view;
    NoClockSetter noClockSetter;
    Context ctx;
};

} // namespace tocksmith::test
