// tocksmith-modem-sim: a Hayes modem and telephone time service on a
// pseudo-terminal. See --help.
#include "eventloop.h"
#include "modem.h"
#include "options.h"
#include "pseudoterminal.h"
#include "simlog.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace tocksmith::sim;

int main(int argc, char **argv)
{
    std::string error;
    const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "tocksmith-modem-sim: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }

    // Termination arrives through the loop, so the link is always removed.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signalFd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);

    SimLog log;
    if (!options->logPath.empty() && !log.open(options->logPath, error)) {
        std::fprintf(stderr, "tocksmith-modem-sim: %s\n", error.c_str());
        return 1;
    }
    PseudoTerminal device;
    if (!device.open(error) || (!options->linkPath.empty() && !device.makeLink(options->linkPath, error))) {
        std::fprintf(stderr, "tocksmith-modem-sim: %s\n", error.c_str());
        return 1;
    }

    EventLoop loop;
    loop.watch(signalFd, POLLIN, [&](short) {
        signalfd_siginfo info{};
        if (read(signalFd, &info, sizeof info) == sizeof info)
            log.write("stopped by signal " + std::to_string(info.ssi_signo));
        loop.quit(0);
    });
    Modem modem(*options, loop, device, log);
    modem.start();

    log.write("device " + device.devicePath()
              + (options->linkPath.empty() ? std::string() : ", link " + options->linkPath));
    std::printf("%s\n", device.devicePath().c_str());
    std::fflush(stdout);

    const int code = loop.run();
    log.write("exit");
    device.close();
    return code;
}
