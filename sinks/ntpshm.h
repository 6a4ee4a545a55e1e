// Feeds the time of a call to an NTP daemon through the shared-memory
// reference clock that GPS receivers use: ntpd and NTPsec read it as
// "refclock shm unit N", chronyd as "refclock SHM N". Each unit is one System
// V segment, key 0x4E545030 + N, which the daemon makes when it starts and
// reads once a second or more often.
//
//   NtpShmSink sink(2, samplesPerCall);
//   if (!sink.open())
//       fail(sink.errorText());      // no segment, wrong size, not ours to write, nobody reading
//   RunSyncSession(ctx, {sink});     // each sample as its marker arrives
//
// A session hands it each sample as a TimeSampleSink; a refusal (the daemon
// went away) fails the call with errorText(). send() writes one converted
// sample.
//
// Writer and reader share no lock. In mode 1 the writer clears `valid`, bumps
// `count`, fills the record, bumps `count` again and sets `valid` last; the
// reader takes a record only when `count` did not change while it read it,
// and clears `valid`. The segment belongs to the daemon: the sink never makes
// or removes one, so that a daemon that is not running is reported instead of
// fed, and it checks that someone besides itself is attached.
#pragma once

#include "clock.h"
#include "sinktable.h"
#include "timesample.h"

#include <QString>

#include <algorithm>

#include <ctime>
#include <sys/types.h>

namespace tocksmith {

struct NtpShmSample {
    // The system clock when the on-time marker arrived, to the nanosecond.
    UtcTime systemTime{};
    // The service's time minus the system time at that moment, in seconds:
    // positive when the system clock is behind.
    double offsetSeconds = 0.0;
    Leap leap = LeapNone; // NTP's leap indicator numbers it as Leap does
    // How good the sample is, as a power of two seconds (-10: about 1 ms).
    int precision = 0;
};

// The segment's record, in the layout both daemons read (native sizes).
struct NtpShmTime {
    int mode;
    int count;
    time_t clockTimeStampSec; // the true time: the service's
    int clockTimeStampUSec;
    time_t receiveTimeStampSec; // the system time it was taken at
    int receiveTimeStampUSec;
    int leap;
    int precision;
    int nsamples;
    int valid;
    unsigned clockTimeStampNSec;
    unsigned receiveTimeStampNSec;
    int dummy[8];
};
#if defined(__linux__) && defined(__LP64__)
static_assert(sizeof(NtpShmTime) == 96, "the daemons make segments of this size");
#endif

inline constexpr key_t kNtpShmKeyBase = 0x4E545030; // "NTP0"
// The units below this one are made for root alone (mode 0600) by ntpd.
inline constexpr int kNtpShmFirstSharedUnit = 2;
// The count/valid protocol, which guards against a reader catching a record
// half written.
inline constexpr int kNtpShmModeCounted = 1;

// The record for one sample, `count` and `valid` left at 0: the clock time is
// the system time plus the offset, each kept to the nanosecond, with the
// microsecond fields their truncation as the readers check.
NtpShmTime NtpShmRecordFor(const NtpShmSample &sample);

// The precision of a sample that brings no bound of its own: a calibrated
// call is good to a millisecond or two; without the line's delay measured,
// only to some tens of milliseconds.
inline constexpr int kCalibratedPrecision = -10;  // 2^-10 s, about 1 ms
inline constexpr int kUncalibratedPrecision = -5; // about 31 ms

// A call's sample as the segment takes it: the system time at the marker at
// the sample's full resolution, the sample's offset, its leap flag, and as
// its precision the power of two of seconds that covers the sample's bound
// (NtpPrecisionFor: 2^-8 s for a calibrated second, 2^-2 s for one whose
// delay was only assumed); by its calibration when it has no bound.
NtpShmSample NtpShmSampleFor(const TimeSample &sample);

class NtpShmSink final : public TimeSampleSink {
public:
    // A call stays on the line until `samplesPerCall` samples are written.
    explicit NtpShmSink(int unit, int samplesPerCall = 0);
    ~NtpShmSink() override;
    NtpShmSink(const NtpShmSink &) = delete;
    NtpShmSink &operator=(const NtpShmSink &) = delete;

    // Attaches to the unit's segment. False with errorText() when there is
    // none, it has the wrong size, this user may not write it, or no daemon
    // has it attached.
    bool open();
    // Writes one sample. When the daemon made the segment anew, attaches to
    // the new one first; fails when no daemon reads it any more.
    bool send(const NtpShmSample &sample);
    void close();

    // Empty when the sample was written for a reading daemon; else why not.
    QString takeSample(const TimeSample &sample) override;
    // chronyd reads the segment too, with its filter's needs.
    int samplesNeeded() const override { return std::min(m_samplesPerCall, kChronySamplesForAMeasurement); }
    int samplesWanted() const override { return m_samplesPerCall; }

    bool isOpen() const { return m_record != nullptr; }
    int unit() const { return m_unit; }
    key_t key() const { return kNtpShmKeyBase + m_unit; }
    int samplesSent() const { return m_samplesSent; }
    // What went wrong last, naming the unit and key; empty after a success.
    QString errorText() const { return m_error; }

private:
    bool attach();
    QString name() const;

    int m_unit;
    int m_samplesPerCall;
    int m_id = -1;
    volatile NtpShmTime *m_record = nullptr;
    int m_samplesSent = 0;
    QString m_error;
};

// The table's factory: a sink attached to the segment of `unit` (0-255).
OpenedSink OpenNtpShmSink(const QString &unit, int samplesPerCall);

} // namespace tocksmith
