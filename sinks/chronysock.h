// Feeds the time of a call to chronyd through its SOCK reference clock, so
// that chronyd, not this program, disciplines the clock and serves the time
// on to the network.
//
//   ChronySockSink sink(QStringLiteral("/run/chrony.tocksmith.sock"));
//   if (!sink.open())
//       fail(sink.errorText());             // missing, not a socket, refused
//   RunSyncSession(ctx, {sink});            // each sample as its marker arrives
//
// A session hands it each sample as a TimeSampleSink; a refusal (chronyd
// went away, or is not reading) fails the call with errorText(). send()
// takes one converted sample.
//
// chronyd creates the socket when it starts and removes it when it stops; the
// sink only connects and sends. Sends never block: a sample that chronyd
// cannot take at once is reported, not waited for.
#pragma once

#include "sinktable.h"
#include "timesample.h"

#include <QString>

#include <algorithm>

#include <chrono>
#include <cstdint>
#include <sys/time.h>

namespace tocksmith {

// The leap flag of a NIST line ('0', '1' or '2'); anything else is none.
Leap LeapFromNistFlag(QChar flag);

struct ChronySample {
    // The system clock when the on-time marker arrived.
    std::chrono::system_clock::time_point systemTime;
    // The service's time minus the system time at that moment, in seconds:
    // positive when the system clock is behind.
    double offsetSeconds = 0.0;
    Leap leap = LeapNone; // chronyd numbers it as Leap does
};

// One datagram as chronyd's SOCK reference clock reads it: the native layout,
// which chronyd checks by length and by the magic number.
struct ChronySockDatagram {
    struct timeval tv;
    double offset;
    int pulse;
    int leap;
    int _pad;
    int magic;
};
inline constexpr int kChronySockMagic = 0x534f434b; // "SOCK"
#if defined(__linux__) && defined(__LP64__)
static_assert(sizeof(ChronySockDatagram) == 40, "chronyd drops datagrams of any other length");
#endif

ChronySockDatagram ChronySockDatagramFor(const ChronySample &sample);

// A call's sample as chronyd takes it: the system time at the marker
// (chronyd keeps microseconds), the sample's offset, its leap flag.
ChronySample ChronySampleFor(const TimeSample &sample);

class ChronySockSink final : public TimeSampleSink {
public:
    // A call stays on the line until `samplesPerCall` samples are sent.
    explicit ChronySockSink(QString path, int samplesPerCall = kChronySamplesPerCall);
    ~ChronySockSink() override;
    ChronySockSink(const ChronySockSink &) = delete;
    ChronySockSink &operator=(const ChronySockSink &) = delete;

    // Connects to chronyd's socket. False with errorText() when the path is
    // missing, is not a socket, or nobody listens on it.
    bool open();
    // Sends one sample. When chronyd has gone (and perhaps come back on the
    // same path), connects once more and sends again before giving up.
    bool send(const ChronySample &sample);
    void close();

    // Empty when chronyd took it; else why not, naming the socket.
    QString takeSample(const TimeSample &sample) override;
    int samplesWanted() const override { return m_samplesPerCall; }
    int samplesNeeded() const override { return std::min(m_samplesPerCall, kChronySamplesForAMeasurement); }

    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    int samplesSent() const { return m_samplesSent; }
    // What went wrong last, naming the path; empty after a success.
    QString errorText() const { return m_error; }

private:
    bool connectSocket();
    bool sendDatagram(const ChronySockDatagram &datagram, int &error);

    QString m_path;
    int m_samplesPerCall;
    int m_fd = -1;
    int m_samplesSent = 0;
    QString m_error;
};

// The table's factory: a sink connected to chronyd's socket at `path`.
OpenedSink OpenChronySockSink(const QString &path, int samplesPerCall);

} // namespace tocksmith
