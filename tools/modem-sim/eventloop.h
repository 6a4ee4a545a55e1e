// A single-threaded poll loop with timers on timerfds. The loop sleeps in
// poll() until a descriptor is ready or a timer expires, so an idle simulator
// uses no processor time, and a timer on CLOCK_REALTIME fires within
// microseconds of its instant, which the on-time markers need.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <map>

namespace tocksmith::sim {

using Nanos = std::chrono::nanoseconds;

Nanos ClockNow(clockid_t clock);
// Seconds as the options give them.
Nanos ToNanos(double seconds);

class EventLoop {
public:
    using Handler = std::function<void(short revents)>;

    // Calls handler when poll reports one of the events (or an error or
    // hang-up, which poll always reports). Returns an id for the calls below.
    int watch(int fd, short events, Handler handler);
    // 0 takes the descriptor out of the poll set altogether, so that a
    // standing hang-up does not wake the loop again and again.
    void setEvents(int id, short events);
    void unwatch(int id);

    int run();
    void quit(int exitCode);

private:
    struct Watch {
        int fd;
        short events;
        Handler handler;
    };
    std::map<int, Watch> m_watches;
    int m_nextId = 1;
    bool m_quit = false;
    int m_exitCode = 0;
};

// One-shot timer. A CLOCK_REALTIME timer also fires when the system clock is
// set, so its owner can look at the new time and aim again.
class Timer {
public:
    Timer(EventLoop &loop, clockid_t clock, std::function<void()> fire);
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void startAt(Nanos when); // absolute, on the timer's clock
    void startIn(Nanos delay);
    void stop();
    bool active() const { return m_active; }
    clockid_t clock() const { return m_clock; }

private:
    void expired();

    EventLoop &m_loop;
    clockid_t m_clock;
    int m_fd = -1;
    int m_watch = 0;
    bool m_active = false;
    std::function<void()> m_fire;
};

} // namespace tocksmith::sim
