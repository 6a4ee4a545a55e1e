// The simulator's side of a pseudo-terminal. The far end (the program under
// test) opens the device path like a serial port and sets its speed; we read
// that speed back through the master, which on Linux reports the device
// side's settings.
//
// A master whose device nobody holds open reports a hang-up to poll() without
// end. So while nobody listens the master leaves the poll set and an inotify
// watch on the device node says when someone opens it again. Bytes written
// while nobody listens would wait in the device for the next opener, which a
// real serial line never does, so they are dropped.
#pragma once

#include <string>
#include <string_view>

namespace tocksmith::sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool open(std::string &error);
    // Replaces a symbolic link already at path (left by an earlier run), but
    // never another kind of file.
    bool makeLink(const std::string &path, std::string &error);
    void removeLink();
    // Closes the master: the device disappears under whoever holds it.
    void close();

    bool isOpen() const { return m_master >= 0; }
    const std::string &devicePath() const { return m_devicePath; }
    int masterFd() const { return m_master; }
    // Readable when the device node has been opened or closed.
    int openWatchFd() const { return m_inotify; }
    void drainOpenWatch();

    // Someone has the device open.
    bool listening() const;
    // All of data, or nothing when nobody listens; what does not fit into
    // a full device buffer is lost, as on an overrun line. Returns the bytes
    // written.
    std::size_t write(std::string_view data);
    // As much as fits now (for a flood); 0 when the buffer is full.
    std::size_t writeSome(std::string_view data);
    // Bytes read into buffer; 0 when none are waiting; -1 when nobody holds
    // the device and nothing is left to read.
    long read(char *buffer, std::size_t size);
    // The speed the far end set, in bits per second; 0 when unknown.
    int farEndSpeed() const;
    // The character framing the far end set, e.g. "8N1" or "7E1"; "?" when
    // unknown. The services send 8 data bits without parity, so a caller
    // that frames otherwise reads them garbled on a real line.
    std::string farEndFraming() const;

private:
    int m_master = -1;
    int m_inotify = -1;
    std::string m_devicePath;
    std::string m_linkPath;
};

} // namespace tocksmith::sim
