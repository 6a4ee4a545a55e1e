// A Hayes modem with a telephone time service at the other end of its line.
// This is the modem itself: the device, the call and its faults. Command
// lines go to the command interpreter (commandinterpreter.h); the service
// and the line to it live in timeservice.h.
//
// States:
//   Command        AT command lines; no call.
//   Dialling       after ATD until the ring time has passed; any character
//                  from the far end abandons the call (NO CARRIER).
//   Online         connected: the service's bytes go to the far end, and the
//                  far end's bytes go nowhere except into the "+++" escape
//                  detector (silence of the guard time S12, "+++", the
//                  guard time again, then OK) and, with the echo loop,
//                  along the line to the service.
//   OnlineCommand  escaped from a call that still stands: command lines
//                  again, the service's output held back; ATO goes back
//                  online, ATH hangs up.
// A call ends by ATH, by the service after the call length, by a fault, or
// when the far end closes the device (a dropped DTR).
//
// Command results come from the modem itself and take no line delay.
#pragma once

#include "commandinterpreter.h"
#include "eventloop.h"
#include "options.h"
#include "pseudoterminal.h"
#include "simlog.h"
#include "timeservice.h"

#include <string>
#include <string_view>

namespace tocksmith::sim {

class Modem : private CommandInterpreter::Host, private TimeService::NearEnd {
public:
    Modem(const Options &options, EventLoop &loop, PseudoTerminal &device, SimLog &log);
    ~Modem();
    Modem(const Modem &) = delete;
    Modem &operator=(const Modem &) = delete;

    void start();

private:
    enum class State { Command, Dialling, Online, OnlineCommand };
    enum class CallEnd { ServiceHangsUp, CarrierDrops, DeviceVanishes };

    // The device
    void deviceReady(short revents);
    void deviceOpened();
    void deviceReleased();
    void updateDeviceEvents();
    void input(std::string_view bytes);
    bool answersAtCurrentSpeed();
    void flushEcho();

    // What the command interpreter asks of the modem
    bool callHeld() const override;
    void hangUp() override;
    void goOnline() override;
    void dial(std::string_view number) override;
    void echo(char c) override;
    void send(std::string_view bytes) override;

    // What the time service asks of the modem
    bool online() const override;
    bool callUp() const override;
    void fromLine(std::string_view bytes) override;

    // Calls
    void ringOver();
    void connect();
    void endCall(std::string_view why);
    void callTimeUp();
    void onlineByte(char c, Nanos now);
    void escapeGuardOver();
    void vanish();
    void flood();

    const Options &m_options;
    EventLoop &m_loop;
    PseudoTerminal &m_device;
    SimLog &m_log;

    State m_state = State::Command;
    CommandInterpreter m_commands;
    std::string m_pendingEcho;
    std::string m_dialled; // the number of the dial under way, without its T or P

    int m_deviceWatch = 0;
    int m_openWatch = 0;
    bool m_deviceWatched = true;

    // The order of the timers here and in the service is the order the loop
    // serves them in when several fall due at once.
    Timer m_ringTimer;
    Timer m_callTimer;
    Timer m_guardTimer;
    TimeService m_service;
    CallEnd m_callEnd = CallEnd::ServiceHangsUp;

    Nanos m_lastInput{0};
    int m_plusCount = 0;
    std::size_t m_floodPosition = 0;
};

} // namespace tocksmith::sim
