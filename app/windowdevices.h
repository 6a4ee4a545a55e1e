// The window program's devices, made in one place: the system's clocks and
// serial port, Qt's event loop, the system's clock setter (which may ask the
// user for the rights the program lacks), and a screen that
// the main window attaches itself to once it exists (it is built after the
// context that it shows, and goes before it).
#pragma once

#include "clocksetter.h"
#include "devices.h"
#include "qteventpump.h"
#include "sessionview.h"
#include "systemserialport.h"

#include <QString>
#include <memory>

namespace tocksmith {

struct WindowDevices {
    // COMn links are looked for in the settings folder.
    explicit WindowDevices(const QString &settingsDir);
    WindowDevices(const WindowDevices &) = delete;
    WindowDevices &operator=(const WindowDevices &) = delete;

    Devices devices() { return {port, pump, clock, *clockSetter, screen}; }

    QtClock clock;
    QtEventPump pump{clock};
    SystemSerialPort port; // MSComm1
    std::unique_ptr<ClockSetter> clockSetter;
    ViewRelay screen;
};

} // namespace tocksmith
