#include "eventloop.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace tocksmith::sim {

Nanos ClockNow(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::chrono::seconds(ts.tv_sec) + Nanos(ts.tv_nsec);
}

Nanos ToNanos(double seconds)
{
    return std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(seconds));
}

int EventLoop::watch(int fd, short events, Handler handler)
{
    const int id = m_nextId++;
    m_watches.emplace(id, Watch{fd, events, std::move(handler)});
    return id;
}

void EventLoop::setEvents(int id, short events)
{
    if (const auto it = m_watches.find(id); it != m_watches.end())
        it->second.events = events;
}

void EventLoop::unwatch(int id)
{
    m_watches.erase(id);
}

void EventLoop::quit(int exitCode)
{
    m_quit = true;
    m_exitCode = exitCode;
}

int EventLoop::run()
{
    std::vector<pollfd> fds;
    std::vector<int> ids;
    while (!m_quit) {
        fds.clear();
        ids.clear();
        for (const auto &[id, w] : m_watches) {
            if (w.events == 0)
                continue;
            fds.push_back(pollfd{w.fd, w.events, 0});
            ids.push_back(id);
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("poll");
            return 1;
        }
        for (std::size_t i = 0; i < fds.size() && !m_quit; ++i) {
            if (fds[i].revents == 0)
                continue;
            // A handler may remove or change any watch, its own included.
            const auto it = m_watches.find(ids[i]);
            if (it == m_watches.end() || it->second.events == 0)
                continue;
            const Handler handler = it->second.handler;
            handler(fds[i].revents);
        }
    }
    return m_exitCode;
}

Timer::Timer(EventLoop &loop, clockid_t clock, std::function<void()> fire)
    : m_loop(loop),
      m_clock(clock),
      m_fire(std::move(fire))
{
    m_fd = timerfd_create(clock, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        std::perror("timerfd_create");
        std::exit(1);
    }
    m_watch = m_loop.watch(m_fd, POLLIN, [this](short) { expired(); });
}

Timer::~Timer()
{
    m_loop.unwatch(m_watch);
    close(m_fd);
}

void Timer::startAt(Nanos when)
{
    if (when.count() <= 0)
        when = Nanos(1); // zero would disarm
    itimerspec timer{};
    timer.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(when).count();
    timer.it_value.tv_nsec = (when - std::chrono::seconds(timer.it_value.tv_sec)).count();
    int flags = TFD_TIMER_ABSTIME;
    if (m_clock == CLOCK_REALTIME)
        flags |= TFD_TIMER_CANCEL_ON_SET;
    timerfd_settime(m_fd, flags, &timer, nullptr);
    m_active = true;
}

void Timer::startIn(Nanos delay)
{
    startAt(ClockNow(m_clock) + delay);
}

void Timer::stop()
{
    const itimerspec off{};
    timerfd_settime(m_fd, 0, &off, nullptr);
    m_active = false;
}

void Timer::expired()
{
    std::uint64_t count = 0;
    if (read(m_fd, &count, sizeof count) < 0 && errno != ECANCELED)
        return; // nothing due after all
    if (!m_active)
        return;
    // After ECANCELED (the clock was set) the timer is still armed for its old
    // instant; the owner decides afresh, so drop it.
    stop();
    m_fire();
}

} // namespace tocksmith::sim
