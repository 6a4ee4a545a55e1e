// The console front end's devices, made in one place: the system's clocks
// and serial port, Qt's event loop, standard error as the screen, and the
// system's clock setter only when the run may set the clock (--set); made
// before the call, so that reaching the system bus costs nothing at the
// moment the clock is set.
#pragma once

#include "clocksetter.h"
#include "consoleview.h"
#include "devices.h"
#include "qteventpump.h"
#include "systemserialport.h"

#include <memory>

namespace tocksmith {

struct ConsoleDevices {
    explicit ConsoleDevices(bool maySetClock);
    ConsoleDevices(const ConsoleDevices &) = delete;
    ConsoleDevices &operator=(const ConsoleDevices &) = delete;

    Devices devices() { return {port, pump, clock, *clockSetter, view}; }

    QtClock clock;
    QtEventPump pump{clock};
    SystemSerialPort port;
    ConsoleView view;
    std::unique_ptr<ClockSetter> clockSetter;
};

} // namespace tocksmith
