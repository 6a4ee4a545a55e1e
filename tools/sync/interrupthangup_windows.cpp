// The console's control handler runs on a thread of its own that Windows
// starts for it; it queues the hang-up to the main thread's event loop and
// returns. A close or log-off event ends the process when the handler
// returns, so the handler waits a moment there for the hang-up to be sent.
#include "interrupthangup.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <windows.h>

namespace tocksmith {

namespace {

std::atomic<QObject *> g_receiver{nullptr};
std::atomic<bool> g_hungUp{false};
std::function<void()> g_onRequest;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    QObject *receiver = g_receiver.load();
    if (!receiver)
        return FALSE;
    QMetaObject::invokeMethod(
        receiver,
        [] {
            g_onRequest();
            g_hungUp = true;
        },
        Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        using namespace std::chrono_literals;
        for (int i = 0; i < 40 && !g_hungUp; ++i)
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
    g_onRequest = [this] { onRequest(); };
    g_receiver = &m_watch->receiver;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptHangup::~InterruptHangup()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_receiver = nullptr;
}

} // namespace tocksmith
