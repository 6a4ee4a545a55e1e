// The reading side of a Windows serial device, in a thread of its own, as
// portreader.h is on Linux: the service measures the line's round trip from
// the echo of its on-time marker and the program dates the marker by its
// arrival, so both happen at the read itself, whatever the main thread does.
//
// The thread sleeps in a plain blocking ReadFile of one byte, which returns
// the moment a byte comes (or empty after kCommReadWait, when it asks
// ClearCommError whether the device is still there), takes the arrival stamp,
// frames the byte with the on-time rule and writes the echo; then it reads at
// once what ClearCommError says is waiting, stamps and frames that. Only
// then does it tell the main thread that input is there. (An overlapped
// WaitCommEvent, as QSerialPort waits, ends with error 995 under wine on a
// pseudo-terminal while bytes are queued, and a larger blocking read waits
// there for its whole time-out before it returns what came.)
//
// Windows serialises the calls on a device opened without overlapped I/O:
// a write, a purge or a close would wait for the read under way. So every
// such call first asks the thread to stand aside: the read is cancelled
// where the system can (CancelSynchronousIo; a one-byte read that is
// cancelled has taken nothing) or runs out within kCommReadWait where it
// cannot (wine), and the thread waits, touching nothing, until the call is
// done. The main thread's writes and the echo share one lock, so that they
// never interleave and no echo leaves after an output has ended the echo.
//
// What was read waits here for the main thread within a fixed bound; when it
// is reached the thread stops reading (asking now and then whether the
// device is still there) and the rest waits in the device. The thread ends
// when the device vanishes (a read or ClearCommError fails: a USB adapter
// unplugged answers ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND,
// ERROR_DEVICE_REMOVED and the like, a pseudo-terminal under wine
// ERROR_NOT_READY), telling the main thread once, and when stopped.
#pragma once

#include "readinbox.h"
#include "serialport.h"
#include "win32comm.h"

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tocksmith {

// Read and not yet taken: beyond this the thread pauses reading. Far more
// than the waits keep (4000 characters and one read).
inline constexpr qsizetype kCommReadBufferBytes = 64 * 1024;

class CommReader {
public:
    // Both are called on the reader thread, outside its locks.
    struct Notices {
        std::function<void()> inputArrived; // bytes or a framed second
        std::function<void()> deviceGone;   // once; the thread then ends
    };
    // Both clocks, read right after a read returns.
    using StampSource = std::function<Stamp()>;

    // Starts reading the open device; it stays the caller's to close, after
    // this object is gone.
    CommReader(Win32Comm &comm, Notices notices, StampSource stamp);
    // Stops the thread and waits for it.
    ~CommReader();
    CommReader(const CommReader &) = delete;
    CommReader &operator=(const CommReader &) = delete;

    bool running() const { return m_thread.joinable(); }

    // Writes all of `data` from the calling thread, ending the echo first.
    bool write(QByteArrayView data);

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
    // Waits while the main thread has the device; false when stopping.
    bool standAside();
    // One blocking read and what it brought; false when the device is gone.
    bool readOnce();
    // Frames or keeps one read's bytes; whether anything arrived for the
    // main thread.
    bool take(QByteArrayView chunk, const Stamp &arrival);
    qsizetype room() const;
    bool echoLocked(char c);
    // The main thread's side: has the thread stand aside (and waits until
    // it has, when `wait`), then lets it go on.
    void claimDevice(bool wait);
    void releaseDevice();
    void roomFreed();

    Win32Comm &m_comm;
    const Notices m_notices;
    const StampSource m_stamp;
    std::thread m_thread;

    // Who has the device. Guards what follows.
    std::mutex m_gate;
    std::condition_variable m_gateChanged;
    int m_claims = 0;      // main-thread calls waiting for or holding the device
    bool m_inRead = false; // in the blocking read, which cancelRead() may end
    bool m_asleep = false; // standing aside, or ended
    bool m_stopping = false;
    bool m_roomFreed = false;

    // Guards what follows, and the framing (the rule's judge runs under it).
    mutable std::mutex m_inboxLock;
    ReadInbox m_inbox{kCommReadBufferBytes};

    // Held for every write; an echo is sent only while its switch is on.
    std::mutex m_writing;
    std::atomic<bool> m_ruleEcho{false};
};

} // namespace tocksmith
