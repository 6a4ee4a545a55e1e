// The devices one run of the engine works through: the serial port, the
// clocks, the event pump, the clock setter and the screen. Each front end
// makes them once, in one factory, and the test rig makes fakes; none is
// optional, so no routine asks whether it has one. What a front end cannot
// offer (no way to set the clock, no screen) is an object that says so.
#pragma once

namespace tocksmith {

class SerialPort;
class EventPump;
class Clock;
class ClockSetter;
class SessionView;

struct Devices {
    SerialPort &port; // MSComm1
    EventPump &pump;
    Clock &clock;
    ClockSetter &clockSetter;
    SessionView &view;
};

} // namespace tocksmith
