// A Hayes modem with a telephone time service at the other end of its line.
//
// States:
//   Command        AT command lines; no call.
//   Dialling       after ATD until the ring time has passed; any character
//                  from the far end abandons the call (NO CARRIER).
//   Online         connected: the service's bytes go to the far end, and the
//                  far end's bytes go nowhere except into the "+++" escape
//                  detector (silence of the guard time S12, "+++", the
//                  guard time again, then OK).
//   OnlineCommand  escaped from a call that still stands: command lines
//                  again, the service's output held back; ATO goes back
//                  online, ATH hangs up.
// A call ends by ATH, by the service after the call length, by a fault, or
// when the far end closes the device (a dropped DTR).
//
// The time service writes each line ahead and its marker on a CLOCK_REALTIME
// timer aimed at the named second of the service clock (system clock plus
// the offset), less NIST's advance. Aiming at absolute instants keeps the
// markers from drifting, and a clock set under us (the demo may set it) only
// moves the next aim.
//
// Between the service and the modem lies the telephone line: a delay line
// each way (delayline.h). The service's output reaches the far end through
// one; what the far end sends online reaches the service through the other
// (unless the modem swallows it), where NIST looks for the echoes of its
// markers (nistcalibration.h). Command results come from the modem itself
// and take no line delay.
#pragma once

#include "delayline.h"
#include "eventloop.h"
#include "nistcalibration.h"
#include "options.h"
#include "pseudoterminal.h"
#include "simlog.h"

#include <random>
#include <string>
#include <string_view>

namespace tocksmith::sim {

class Modem {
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
    void send(std::string_view bytes);
    void flushEcho();

    // Command mode
    void commandByte(char c);
    void commandLine(const std::string &line);
    void execute(std::string_view command);
    void restoreProfile();
    void result(std::string_view text, int code);

    // Calls
    void dial(std::string_view number);
    void ringOver();
    void connect();
    void goOnline();
    void endCall(std::string_view why);
    void callTimeUp();
    void onlineByte(char c, Nanos now);
    void escapeGuardOver();
    Nanos escapeGuard() const;
    void vanish();

    // The line
    void fromService(const LinePacket &packet);
    void fromCaller(const LinePacket &packet);

    // The time service
    Nanos serviceNow() const;
    Nanos currentAdvance() const;
    void aimNextLine(bool afterMarker);
    void aimLine();
    void serviceTimeUp();
    void sendLine();
    void sendMarker();
    std::string noise(std::size_t count);
    void flood();

    const Options &m_options;
    EventLoop &m_loop;
    PseudoTerminal &m_device;
    SimLog &m_log;

    State m_state = State::Command;
    bool m_echo = true;
    bool m_verbose = true;
    bool m_quiet = false;
    std::string m_line;
    bool m_lineOverflow = false;
    std::string m_pendingEcho;

    int m_deviceWatch = 0;
    int m_openWatch = 0;
    bool m_deviceWatched = true;

    Timer m_ringTimer;
    Timer m_callTimer;
    Timer m_guardTimer;
    Timer m_serviceTimer;
    CallEnd m_callEnd = CallEnd::ServiceHangsUp;

    Nanos m_lastInput{0};
    int m_plusCount = 0;
    // S12, the escape guard time in fiftieths of a second.
    static constexpr int kDefaultGuardFiftieths = 50;
    int m_guardFiftieths = kDefaultGuardFiftieths;

    Nanos m_offset;
    std::chrono::sys_seconds m_markSecond{};
    bool m_lineDue = false;
    std::mt19937 m_random;
    std::size_t m_floodPosition = 0;

    DelayLine m_toCaller;
    DelayLine m_toService;
    NistCalibration m_calibration;
    Nanos m_lineAdvance{0}; // the advance of the line sent last
    char m_lineMarker = '*';
};

} // namespace tocksmith::sim
