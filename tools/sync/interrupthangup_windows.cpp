// The console's control handler runs on a thread of its own that Windows
// starts for it; it queues the hang-up to the main thread's event loop and
// returns. A close, log-off or shut-down event ends the process when the
// handler returns (Windows waits 5 s at most), so there the handler waits
// up to 4 s for the run to end, having hung up.
#include "interrupthangup.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <windows.h>

namespace tocksmith {

namespace {

// Held while the handler posts to the receiver, so that the receiver cannot
// go meanwhile.
std::mutex g_receiverLock;
QObject *g_receiver = nullptr;
std::atomic<bool> g_runEnded{false};
std::function<void()> g_onRequest;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    {
        const std::lock_guard lock(g_receiverLock);
        if (!g_receiver)
            return FALSE;
        QMetaObject::invokeMethod(
            g_receiver, [] { g_onRequest(); }, Qt::QueuedConnection);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        using namespace std::chrono_literals;
        for (int i = 0; i < 80 && !g_runEnded; ++i)
            std::this_thread::sleep_for(50ms);
    }
    return TRUE;
}

} // namespace

struct InterruptHangup::Watch {
    QObject receiver;
};

InterruptHangup::InterruptHangup(Context &ctx)
    : m_ctx(ctx),
      m_watch(std::make_unique<Watch>())
{
    const std::lock_guard lock(g_receiverLock);
    g_onRequest = [this] { onRequest(); };
    g_receiver = &m_watch->receiver;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptHangup::~InterruptHangup()
{
    {
        const std::lock_guard lock(g_receiverLock);
        g_receiver = nullptr;
    }
    g_runEnded = true;
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

} // namespace tocksmith
