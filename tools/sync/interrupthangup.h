// Ctrl-C or a termination request hangs up as the Hangup button does, so the
// line is never left open; it runs nested inside the session's wait. How the
// request arrives is the platform's (interrupthangup_posix.cpp: SIGINT and
// SIGTERM; interrupthangup_windows.cpp: the console's Ctrl-C, Ctrl-Break and
// close events).
#pragma once

#include "context.h"

#include <chrono>
#include <memory>

namespace tocksmith {

class InterruptHangup {
public:
    explicit InterruptHangup(Context &ctx);
    ~InterruptHangup();
    InterruptHangup(const InterruptHangup &) = delete;
    InterruptHangup &operator=(const InterruptHangup &) = delete;

    bool interrupted() const { return m_interrupted; }

    // Sleeps for delay on the event pump (a request wakes it) and returns
    // false when the user interrupted the wait.
    bool sleep(Context &ctx, std::chrono::milliseconds delay) const;

private:
    struct Watch;
    // On the main thread, from the event loop, once the request has come.
    void onRequest();

    Context &m_ctx;
    bool m_interrupted = false;
    std::unique_ptr<Watch> m_watch;
};

} // namespace tocksmith
