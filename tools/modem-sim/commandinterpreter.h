// The Hayes command set as this modem speaks it, apart from the device and
// the call so that the command rules sit in one place.
//
// Command-mode bytes gather into a line up to the carriage return, each one
// echoed while E1 holds; backspace and DEL take the last character back, and
// a line past 255 characters answers ERROR. Anything before "AT" is line
// noise. The commands on a line run in order: E, V, Q and Z set or restore
// the profile, S12 sets the escape guard time, H hangs up a call held in
// command mode, O goes back on line, D dials the rest of the line, #UD
// reports the line (DIAG, its round trip twice the line model's delay);
// anything else is accepted with its number. "--reject AT#UD" has a modem
// without the report answer ERROR instead. Results go out in words (V1) or digits
// (V0), or not at all (Q1).
//
// What a command does to the call is the modem's business: the interpreter
// asks its Host.
#pragma once

#include "eventloop.h"
#include "options.h"
#include "simlog.h"

#include <string>
#include <string_view>

namespace tocksmith::sim {

// The numeric form of each result (V0).
enum class ResultCode { Ok = 0, Connect = 1, NoCarrier = 3, Error = 4, NoDialtone = 6, Busy = 7 };

class CommandInterpreter {
public:
    // The modem behind the commands that reach the call and the device.
    class Host {
    public:
        // Escaped to command mode from a call that still stands.
        virtual bool callHeld() const = 0;
        virtual void hangUp() = 0;
        virtual void goOnline() = 0;
        virtual void dial(std::string_view number) = 0;
        // A command-mode byte to echo once the bytes read so far are through.
        virtual void echo(char c) = 0;
        virtual void send(std::string_view bytes) = 0;

    protected:
        ~Host() = default;
    };

    CommandInterpreter(const Options &options, SimLog &log, Host &host);

    // One byte from the far end in command mode.
    void byte(char c);
    // The far end went away: a line half typed is gone with it.
    void discardLine();
    // A result in words or digits, as V and Q have it.
    void result(std::string_view text, ResultCode code);
    // S12: the silence around "+++" that escapes from a call.
    Nanos escapeGuard() const;

private:
    void commandLine(const std::string &line);
    void execute(std::string_view command);
    void restoreProfile();
    void lineReport();

    // S12, the escape guard time in fiftieths of a second.
    static constexpr int kDefaultGuardFiftieths = 50;

    const Options &m_options;
    SimLog &m_log;
    Host &m_host;

    bool m_echo = true;
    bool m_verbose = true;
    bool m_quiet = false;
    int m_guardFiftieths = kDefaultGuardFiftieths;
    std::string m_line;
    bool m_lineOverflow = false;
};

} // namespace tocksmith::sim
