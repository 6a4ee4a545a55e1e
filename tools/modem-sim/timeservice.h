// The telephone time service at the far end of a call, and the line between
// it and the modem. Kept apart from the modem because it runs on the service
// clock, not on the modem's commands: it knows of the modem only whether it
// is on line. What differs between services (the text of a second, where
// its on-time instant falls, calibration) is one row of serviceformat.h.
//
// The service clock is the system clock plus --offset, a POSIX clock. Each
// second's marker is aimed at a whole second A of that clock: the marker's
// on-time character (NIST's "*" or "#", USNO's "*", TF.583's LF) leaves A
// less the service's advance (so that it arrives at A when the advance is
// the line's delay), the rest of the second's text kLineLead before that. A CLOCK_REALTIME timer aims at
// those absolute instants, so the markers never drift, and a clock set under us (the demo may set it) only
// moves the next aim.
//
// Which second a line names is the leap schedule's (timecode.h): A itself
// without --leap-second. With it, let E be the first second of the next month
// on the service clock. The marker aimed at E - 1 s closes the 23:59:59 line
// and marks the start of 23:59:59 (POSIX E - 1 s); the one aimed at E closes
// the 23:59:60 line and marks the start of the leap second, which a kernel
// that inserts it shows as E - 1 s once more; the one aimed at E + 1 s closes
// the 00:00:00 line and marks POSIX E. Every later marker aimed at A marks
// POSIX A - 1 s: from E on, the service's UTC is its clock less one second.
//
// The log tells, for every second: "time code for <named second> <noise>:
// <what went ahead>", the noise "clean" or the kinds that hit it; then, when
// the marker is due at the far end, "marker * for <named second> arrived
// +0.412 ms, advance 045.0 ms" (arrival on the service clock minus A, the
// instant the marker was aimed at, so +0.000 ms is on time for the leap
// second as for any other), or "marker * for <named second> lost, ..."
// when the line lost its on-time character; either ends ", on time: <bytes>"
// when noise changed what went out at the instant (USNO's "*" CR LF). The
// character named is the one the caller is to echo: for TF.583 the line's
// "*" or "#", whose LF is what arrived or was lost. The named second is
// always UTC, TF.583's local time notwithstanding. Noise that leaves lines
// well-shaped adds "noise for <named second>: shifted-seconds +2 s, ..."
// after the time code (linenoise.h); a duplicate goes out with the on-time
// part and shows in its ", on time:"; a resent line, when it goes,
// "resent-late line sent 412.5 ms after the on-time part: <bytes>".
//
// The line is a delay line each way (delayline.h). The service's output
// reaches the modem through one; what the far end sends on line reaches the
// service through the other, where a service that measures the line (NIST,
// TF.583) looks for the echoes of its markers (echocalibration.h).
#pragma once

#include "characterpacer.h"
#include "delayline.h"
#include "echocalibration.h"
#include "eventloop.h"
#include "linenoise.h"
#include "options.h"
#include "serviceformat.h"
#include "simlog.h"
#include "timecode.h"

#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <string_view>

namespace tocksmith::sim {

class TimeService {
public:
    // The modem at the near end of the line.
    class NearEnd {
    public:
        // On line: the service's bytes pass through to the far end.
        virtual bool online() const = 0;
        // A call stands, on line or escaped to command mode.
        virtual bool callUp() const = 0;
        // The service's bytes have come down the line.
        virtual void fromLine(std::string_view bytes) = 0;

    protected:
        ~NearEnd() = default;
    };

    TimeService(const Options &options, EventLoop &loop, SimLog &log, NearEnd &nearEnd);
    TimeService(const TimeService &) = delete;
    TimeService &operator=(const TimeService &) = delete;

    // The call is answered: a service that measures the line starts afresh.
    void answer();
    // The service starts talking: its banner, if any, then a time code a second.
    void start();
    // The call is over: the service stops and what is on the line is lost.
    void hangUp();
    // What the far end sent on line goes back along the line to the service.
    void fromFarEnd(std::string_view bytes);

private:
    // One second as the service sent it, until its marker is due at the far end.
    struct Second {
        std::chrono::sys_seconds aimedAt; // A, on the service clock
        LineSecond named;
        char marker = '*'; // what the calibration chose, and the caller echoes
        Nanos advance{0};
        SecondText text;
        std::string cleanOnTime; // what the on-time part was before the noise
        SecondNoise noise;
    };

    Nanos serviceNow() const;
    // How long before the second's on-time point its on-time character's
    // start bit leaves (negative: after it, for a generator that is late).
    Nanos onTimeLead() const;
    Nanos currentAdvance() const;
    // As the line shows it, "045.0" or "050".
    std::string shownAdvance(Nanos advance) const;
    void aimNextLine(bool afterMarker);
    void aimLine();
    void timeUp();
    void sendLine();
    void sendMarker();
    // resent-late's copy of an earlier line.
    void sendLate();
    void fromService(const LinePacket &packet);
    void markerAtFarEnd(const Second &second);
    void fromCaller(const LinePacket &packet);

    const Options &m_options;
    const ServiceFormat &m_format;
    SimLog &m_log;
    NearEnd &m_nearEnd;

    Timer m_timer;
    Timer m_lateTimer;
    Nanos m_onTimeSentAt{0};          // CLOCK_MONOTONIC
    std::deque<SentLine> m_sentLines; // clean, the latest first, for resent-late
    Nanos m_offset;
    LeapSchedule m_leap;
    std::chrono::sys_seconds m_markSecond{};
    bool m_lineDue = false;
    EchoCalibration m_calibration;
    Second m_second;                    // the second whose line went out last
    std::deque<Second> m_markersOnLine; // sent, not yet at the far end

    // One seed gives both: the delay lines draw their jitter from the first,
    // the noise from the second, so that the damage a second of a call gets
    // does not hang on how many echoes the caller sent before it.
    unsigned m_seed;
    std::mt19937 m_random;
    std::mt19937 m_noiseRandom;
    DelayLine m_toCaller;
    DelayLine m_toService;
    CharacterPacer m_atCaller;
    Nanos m_bitTime{0}; // 0: the characters are not paced
    // How long before its on-time character a second's text goes out: time
    // enough for the text itself at the line's speed.
    Nanos m_lineLead{0};
};

} // namespace tocksmith::sim
