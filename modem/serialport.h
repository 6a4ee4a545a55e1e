// The serial port as the modem routines see it: the handful of operations of a
// classic serial communications control, named after its properties. Every
// operation can fail; callers mostly go on regardless, but the waits end when
// a read fails, and discovery skips a port that will not open.
#pragma once

#include "clock.h"
#include "portsettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tocksmith {

// Where a time service's seconds begin in its byte stream. Judged in the read
// path, byte by byte, so it must be cheap, pure and safe to call from the
// port's reader thread.
class OnTimeRule {
public:
    struct Verdict {
        bool onTime = false; // this byte marks the instant its line names
        char echo = 0;       // the byte to send back at once; 0: none
    };
    virtual ~OnTimeRule() = default;
    // `seen` ends with the byte just read and holds the contextBytes() bytes
    // read before it (fewer at the start of the input).
    virtual Verdict judge(QByteArrayView seen) const = 0;
    virtual int contextBytes() const = 0;
};

// Why a port did not open, as far as the system tells: what was opened, the
// system's words, and what the remedies need to know (who may open it, who
// holds it). Filled by the platform's adapter; PortOpenReason (portreason.h)
// makes the text a user reads.
struct PortOpenFailure {
    enum class Cause {
        None,         // it opened, or no opening failed yet
        NoDevice,     // no such device (or the port number stands for none)
        NotSerial,    // the device is no serial port (/dev/null)
        NoPermission, // this user may not open it
        InUse,        // another program (or another Tocksmith) has it open
        Other,        // any other error of the system
    };
    Cause cause = Cause::None;
    QString device;      // the device opened, a link's target rather than the link
    QString systemError; // the system's own words ("Permission denied")
    // NoPermission: the device's owner and group, whether the group's
    // members may open it, and whether this user is a member (then only this
    // login does not have the group yet).
    QString owner;
    QString group;
    bool groupMayOpen = false;
    bool memberOfGroup = false;
    // InUse: the program that holds it ("minicom, process 1234"), when the
    // system tells.
    QString holder;

    bool operator==(const PortOpenFailure &) const = default;
    // No such device; with no device named, the port number stands for none.
    static PortOpenFailure Absent(const QString &device)
    {
        PortOpenFailure failure;
        failure.cause = Cause::NoDevice;
        failure.device = device;
        return failure;
    }
};

// One framed second: all that was read since the previous on-time byte (or
// since the rule was set), ending with this one, and when it arrived. Of a
// longer text (a flood of noise) only the last kOnTimeTextCap bytes are kept.
inline constexpr int kOnTimeTextCap = 4096;
struct OnTimeText {
    QByteArray text;
    Stamp arrival;
    char echoed = 0; // the byte sent back for it; 0 when none was
};

class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialPort() override = default;

    // "speed,parity,data,stop", e.g. "9600,n,8,1" or " 28800,N,8,1". A text
    // the port cannot apply is refused and the previous settings stay.
    virtual bool setSettings(const QString &settings) = 0;
    virtual QString settings() const = 0;

    // Port number 1-9, chosen before opening.
    virtual bool setCommPort(int number) = 0;
    virtual int commPort() const = 0;

    // PortOpen: opening fails when the port is absent or in use. Closing a
    // closed port succeeds.
    virtual bool setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    // The device went away while the port was open: unplugged, or its
    // driver reported it gone (a hang-up of the terminal, a read or write
    // error that no retry mends). The port has closed itself and emitted
    // closedByError; this stays true until the port is opened again (or an
    // opening is tried). A port
    // closed by its owner, or one that refused an operation, has not
    // vanished.
    virtual bool vanished() const = 0;
    // Why the last opening failed; Cause::None after one that succeeded.
    virtual PortOpenFailure openFailure() const { return {}; }
    // The device the chosen port number stands for, as the user would name it.
    virtual QString deviceName() const { return QStringLiteral("COM%1").arg(commPort()); }
    // The ports 1-9 whose devices exist here, "COM1 /dev/ttyS0" each; empty
    // when the adapter cannot tell.
    virtual QStringList presentPorts() const { return {}; }

    // Output: the bytes go out unchanged.
    virtual bool output(const QByteArray &data) = 0;
    // Input: with InputLen 0 all waiting bytes (possibly none); nullopt on
    // failure (port closed, device gone).
    virtual std::optional<QByteArray> input() = 0;
    virtual int inputLen() const = 0;
    virtual bool setInputLen(int length) = 0;
    // InBufferCount: received bytes not yet read; nullopt on failure.
    virtual std::optional<int> inBufferCount() const = 0;
    // InBufferCount = 0: discard received bytes not yet read.
    virtual bool clearInBuffer() = 0;
    virtual bool setHandshaking(Handshaking mode) = 0;

    // Framing a time service's seconds in the read path. With a rule, every
    // byte read from now on is judged by it in the read that brought it; an
    // on-time byte ends one OnTimeText (the text since the previous one) and
    // is stamped with that read's arrival on both clocks, taken right after
    // the read woke. With echo, the verdict's echo byte is written back at
    // once, from the same read: the service measures the line's round trip
    // from it, so nothing may run first. Returns false (and frames without
    // echo) when echo was asked for and this port cannot echo. Any other
    // output ends the echo (the hang-up's escape must meet silence, and a
    // modem in command mode would echo the echo back without end). While a
    // rule is in force, input() and inBufferCount() see nothing; a rule set
    // or removed discards what was read and not yet taken. nullptr: no rule.
    virtual bool setOnTimeRule(const OnTimeRule *rule, bool echo)
    {
        (void)rule;
        return !echo;
    }
    // The oldest framed second not yet taken.
    virtual std::optional<OnTimeText> takeOnTimeText() { return std::nullopt; }

signals:
    // Input has arrived, or an on-time text was framed (wakes a sleeping
    // wait).
    void readyRead();
    // The port closed itself: the device vanished (see vanished()).
    void closedByError();
};

} // namespace tocksmith
