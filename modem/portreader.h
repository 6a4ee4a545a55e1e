// The reading side of a serial device, in a thread of its own. The time
// service measures the line's round trip from the echo of its on-time
// marker, and the program dates the marker by its arrival: both must happen
// at the read itself, whatever the main thread is doing (painting, a modal
// dialog, a slow event). So this thread owns the reading: it sleeps in
// poll() on the device and on a wake-up descriptor, and right after a read
// takes the arrival stamp, frames the bytes with the on-time rule and writes
// the echo, and only then tells the main thread that input is there.
//
// The main thread's writes and the echo share one lock, so that they never
// interleave and no echo leaves after an output has ended the echo. What
// was read waits here for the main thread within a fixed bound; when the
// bound is reached the thread stops reading and the rest waits in the
// device, so that a line sending at full speed cannot fill memory while the
// program pauses. The thread ends when the device vanishes (hang-up, read
// error), telling the main thread once, and when stopped; it never spins.
// A write that finds the device gone (EIO, ENXIO, ENODEV, a hang-up) says
// so to its caller at once, so that the main thread need not wait for the
// thread's notice.
#pragma once

#include "readinbox.h"
#include "serialport.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tocksmith {

// Read and not yet taken: beyond this the thread pauses reading. Far more
// than the waits keep (4000 characters and one read).
inline constexpr qsizetype kPortReadBufferBytes = 64 * 1024;
// How long one output may wait for room in the device (a modem holding
// CTS low) before it fails.
inline constexpr std::chrono::milliseconds kOutputStallLimit{2000};

class PortReader {
public:
    // Both are called on the reader thread, outside its locks.
    struct Notices {
        std::function<void()> inputArrived; // bytes or a framed second
        std::function<void()> deviceGone;   // once; the thread then ends
    };

    // Starts reading `fd` (open, non-blocking); the descriptor stays the
    // caller's to close, after this object is gone.
    PortReader(int fd, Notices notices);
    // Stops the thread and waits for it.
    ~PortReader();
    PortReader(const PortReader &) = delete;
    PortReader &operator=(const PortReader &) = delete;

    bool running() const { return m_thread.joinable(); }

    // Writes all of `data` from the calling thread, ending the echo first.
    bool write(QByteArrayView data);
    // A write failed because the device is gone.
    bool writeFoundDeviceGone() const { return m_writeFoundGone; }

    // Input read while no on-time rule is in force: up to `max` bytes (0:
    // all), and how many wait.
    QByteArray takeInput(qsizetype max);
    qsizetype inputCount() const;
    // Drops the input and framed seconds not yet taken, and what the device
    // holds unread.
    void discardInput();

    // See SerialPort::setOnTimeRule and takeOnTimeText.
    void setRule(const OnTimeRule *rule, bool echo);
    std::optional<OnTimeText> takeText();

private:
    void run();
    // Reads what is there; false when the device is gone.
    bool readOnce();
    bool echoLocked(QByteArrayView bytes, const std::atomic<bool> &enabled);
    bool writeAll(QByteArrayView data);
    void wake();

    const int m_fd;
    const Notices m_notices;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;

    // Guards what follows, and the framing (the rule's judge runs under it).
    mutable std::mutex m_inboxLock;
    ReadInbox m_inbox{kPortReadBufferBytes};
    bool m_paused = false; // full: the thread waits for the main thread

    // Held for every write; an echo is sent only while its switch is on.
    std::mutex m_writing;
    std::atomic<bool> m_ruleEcho{false};
    std::atomic<bool> m_writeFoundGone{false};
};

} // namespace tocksmith
