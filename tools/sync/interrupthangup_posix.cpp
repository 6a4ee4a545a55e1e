// The signal handler only writes a byte into a socket pair; the event loop
// reads it and hangs up on the main thread.
#include "interrupthangup.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace tocksmith {

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

struct InterruptHangup::Watch {
    std::optional<QSocketNotifier> notifier;
};

InterruptHangup::InterruptHangup(Context &ctx)
    : m_ctx(ctx),
      m_watch(std::make_unique<Watch>())
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    m_watch->notifier.emplace(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&*m_watch->notifier, &QSocketNotifier::activated, [this] {
        char byte;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
        onRequest();
    });
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

InterruptHangup::~InterruptHangup() = default;

} // namespace tocksmith
