#include "commandinterpreter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace tocksmith::sim {

using namespace std::chrono_literals;

namespace {

constexpr int kGuardRegister = 12; // S12: escape guard time in fiftieths of a second
constexpr Nanos kFiftieth = 20ms;
constexpr std::size_t kMaxLine = 255; // longest command line kept

// Reads the digits at command[i...], moving i past them.
int Number(std::string_view command, std::size_t &i, int fallback = 0)
{
    if (i >= command.size() || !std::isdigit(static_cast<unsigned char>(command[i])))
        return fallback;
    int value = 0;
    while (i < command.size() && std::isdigit(static_cast<unsigned char>(command[i])))
        value = std::min(value * 10 + (command[i++] - '0'), 9999);
    return value;
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

CommandInterpreter::CommandInterpreter(const Options &options, SimLog &log, Host &host)
    : m_options(options),
      m_log(log),
      m_host(host),
      m_echo(options.echo)
{
}

void CommandInterpreter::byte(char c)
{
    if (m_echo && !m_options.faults.silent)
        m_host.echo(c);
    switch (c) {
    case '\r': {
        const std::string line = std::move(m_line);
        m_line.clear();
        commandLine(line);
        m_lineOverflow = false;
        break;
    }
    case '\n':
    case '\0': break;
    case '\b':
    case 0x7f:
        if (!m_line.empty())
            m_line.pop_back();
        break;
    default:
        if (m_line.size() < kMaxLine)
            m_line += c;
        else
            m_lineOverflow = true;
    }
}

void CommandInterpreter::discardLine()
{
    m_line.clear();
    m_lineOverflow = false;
}

void CommandInterpreter::commandLine(const std::string &line)
{
    // Everything before "AT" is line noise to a modem.
    std::size_t at = std::string::npos;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (Upper(line[i]) == 'A' && Upper(line[i + 1]) == 'T') {
            at = i;
            break;
        }
    }
    if (at == std::string::npos) {
        if (!line.empty())
            m_log.write("not a command: " + SimLog::printable(line));
        return;
    }
    const std::string command = line.substr(at);
    if (m_options.faults.silent) {
        m_log.write("command " + SimLog::printable(command) + " (silent)");
        return;
    }
    m_log.write("command " + SimLog::printable(command));
    const auto &rejected = m_options.rejected;
    if (m_lineOverflow || std::find(rejected.begin(), rejected.end(), command) != rejected.end()) {
        result("ERROR", ResultCode::Error);
        return;
    }
    execute(command);
}

void CommandInterpreter::execute(std::string_view command)
{
    std::size_t i = 2; // past "AT"
    while (i < command.size()) {
        const char c = Upper(command[i++]);
        switch (c) {
        case 'E': m_echo = Number(command, i) != 0; break;
        case 'V': m_verbose = Number(command, i) != 0; break;
        case 'Q': m_quiet = Number(command, i) != 0; break;
        case 'Z':
            Number(command, i);
            restoreProfile();
            break;
        case '&':
        case '%':
        case '\\':
            if (i < command.size()) {
                const char what = Upper(command[i++]);
                Number(command, i);
                if (c == '&' && what == 'F')
                    restoreProfile();
            }
            break;
        case 'S': {
            const int reg = Number(command, i);
            if (i < command.size() && (command[i] == '=' || command[i] == '?')) {
                if (command[i++] == '=') {
                    const int value = std::min(Number(command, i), 255);
                    if (reg == kGuardRegister)
                        m_guardFiftieths = value;
                }
            }
            break;
        }
        case 'H':
            Number(command, i);
            if (m_host.callHeld())
                m_host.hangUp();
            break;
        case 'O':
            Number(command, i);
            if (m_host.callHeld())
                m_host.goOnline();
            else
                result("NO CARRIER", ResultCode::NoCarrier);
            return;
        case '#':
            // #UD: the last call's diagnostic report; any other # command is
            // accepted with its number.
            if (i + 1 < command.size() && Upper(command[i]) == 'U' && Upper(command[i + 1]) == 'D') {
                i += 2;
                lineReport();
            } else {
                Number(command, i);
            }
            break;
        case 'D':
            if (m_host.callHeld()) {
                result("ERROR", ResultCode::Error);
                return;
            }
            m_host.dial(command.substr(i));
            return;
        default:
            // Any other command is accepted with its number, if any.
            Number(command, i);
            break;
        }
    }
    result("OK", ResultCode::Ok);
}

void CommandInterpreter::lineReport()
{
    // The line model as a V.34 modem would have measured it: key 17 the
    // round trip (twice the one-way delay), the levels of a quiet local
    // loop (-dBm), no retrain, the service's speed both ways, and the call
    // ended by the computer's ATH (V.58 cause 0x51).
    char report[160];
    const int roundTrip = static_cast<int>(std::lround(2 * m_options.effectiveLineDelayMs()));
    std::snprintf(report, sizeof report,
                  "\r\nDIAG <2A4D3263 0=10 1=0 10=15 11=C 12=46 17=%X 30=0 31=0 32=0 33=0 34=4B0 35=4B0 "
                  "60=51>\r\n",
                  roundTrip);
    m_log.write("line report: round trip " + std::to_string(roundTrip) + " ms");
    if (!m_quiet)
        m_host.send(report);
}

Nanos CommandInterpreter::escapeGuard() const
{
    return m_guardFiftieths * kFiftieth;
}

void CommandInterpreter::restoreProfile()
{
    m_guardFiftieths = kDefaultGuardFiftieths;
    m_echo = m_options.echo;
    m_verbose = true;
    m_quiet = false;
}

void CommandInterpreter::result(std::string_view text, ResultCode code)
{
    m_log.write("result " + std::string(text));
    if (m_quiet)
        return;
    if (m_verbose)
        m_host.send("\r\n" + std::string(text) + "\r\n");
    else
        m_host.send(std::to_string(static_cast<int>(code)) + "\r");
}

} // namespace tocksmith::sim
