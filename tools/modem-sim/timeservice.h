// The telephone time service at the far end of a call, and the line between
// it and the modem. Kept apart from the modem because it runs on the service
// clock, not on the modem's commands: it knows of the modem only whether it
// is on line.
//
// The service writes each line ahead and its marker on a CLOCK_REALTIME
// timer aimed at the named second of the service clock (system clock plus
// the offset), less NIST's advance. Aiming at absolute instants keeps the
// markers from drifting, and a clock set under us (the demo may set it) only
// moves the next aim.
//
// The line is a delay line each way (delayline.h). The service's output
// reaches the modem through one; what the far end sends on line reaches the
// service through the other, where NIST looks for the echoes of its markers
// (nistcalibration.h).
#pragma once

#include "delayline.h"
#include "eventloop.h"
#include "nistcalibration.h"
#include "options.h"
#include "simlog.h"

#include <chrono>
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

    // The call is answered: NIST measures the line afresh.
    void answer();
    // The service starts talking: NIST's banner, then a time code a second.
    void start();
    // The call is over: the service stops and what is on the line is lost.
    void hangUp();
    // What the far end sent on line goes back along the line to the service.
    void fromFarEnd(std::string_view bytes);

private:
    Nanos serviceNow() const;
    Nanos currentAdvance() const;
    void aimNextLine(bool afterMarker);
    void aimLine();
    void timeUp();
    void sendLine();
    void sendMarker();
    std::string noise(std::size_t count);
    void fromService(const LinePacket &packet);
    void fromCaller(const LinePacket &packet);

    const Options &m_options;
    SimLog &m_log;
    NearEnd &m_nearEnd;

    Timer m_timer;
    Nanos m_offset;
    std::chrono::sys_seconds m_markSecond{};
    bool m_lineDue = false;
    NistCalibration m_calibration;
    Nanos m_lineAdvance{0}; // the advance of the line sent last
    char m_lineMarker = '*';

    // The delay lines draw their jitter from it, the noise fault its bytes:
    // one generator, so that --seed repeats a whole run.
    std::mt19937 m_random;
    DelayLine m_toCaller;
    DelayLine m_toService;
};

} // namespace tocksmith::sim
