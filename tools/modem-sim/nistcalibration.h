// NIST's loop-back calibration, as the service side sees it, apart from any
// clock so that its rules can be checked step by step.
//
// The service sends each on-time marker `advance` early. A marker character
// that comes back from the caller before the next line goes out is that
// marker's echo; its round trip runs from the marker leaving the service to
// the echo arriving back there. Any other byte is ignored, and a second
// whose marker gets no echo is a missed echo.
//
// An echo answers the marker only when the caller sent it after the marker
// reached the caller: a marker character the caller sent back earlier (a
// noisy line's stray "*" ahead of the marker) answers nothing, and a marker
// the line lost can have no echo at all, so its second is a missed echo. The
// real service cannot tell these apart; the simulator can, and keeps its
// calibration the truth a caller is judged against.
//
//   - Uncalibrated ("*"): the advance stays as it is (45.0 ms at the start
//     of a call). The third echo in a row calibrates: the advance becomes
//     half that echo's round trip and the markers become "#".
//   - Calibrated ("#"): every echo sets the advance afresh to half its own
//     round trip. A missed echo keeps the advance; after three missed
//     echoes in a row the service falls back to "*", keeping the last
//     advance, and three echoes in a row are needed again.
//
// The advance is kept to the tenth of a millisecond the line shows, and the
// marker goes out exactly that early, so the line's field is the truth.
#pragma once

#include "eventloop.h"
#include "timecode.h"

#include <chrono>
#include <optional>

namespace tocksmith::sim {

class NistCalibration {
public:
    static constexpr int kEchoesToCalibrate = 3;
    static constexpr int kMissesToFallBack = 3;
    static constexpr Nanos kDefaultAdvance = kNistAdvance;
    // Half the longest round trip that fits between a marker and the next line.
    static constexpr Nanos kMaxAdvance = std::chrono::milliseconds(450);

    struct Line {
        Nanos advance;
        char marker; // '*' or '#'
    };

    // The next line is about to go out: settles the last marker's echo (or
    // its absence) and gives this line's advance and marker.
    Line nextLine();
    // The marker of the line just given left the service at `at`.
    void markerSent(char marker, Nanos at);
    // The marker reached the caller at `at`, or the line lost it.
    void markerReached(Nanos at);
    void markerLost();
    // A byte the caller sent at `sentAt` arrived at `at`. Returns the round
    // trip when the byte is the echo of the last marker.
    std::optional<Nanos> received(char c, Nanos at, Nanos sentAt);
    // A byte from a caller at the service's end of the line, with no delay
    // between: whether the marker reached it is not asked.
    std::optional<Nanos> received(char c, Nanos at);

    Nanos advance() const { return m_advance; }
    bool calibrated() const { return m_calibrated; }

private:
    Nanos m_advance = kDefaultAdvance;
    bool m_calibrated = false;
    int m_echoesInARow = 0;
    int m_missesInARow = 0;
    bool m_markerOut = false; // a marker is waiting for its echo
    std::optional<Nanos> m_reachedAt;
    bool m_echoed = false; // the last marker got its echo
    bool m_anySent = false;
    char m_sentMarker = '*';
    Nanos m_sentAt{0};
};

// Advance to the tenth of a millisecond, as the line writes it.
Nanos RoundedAdvance(Nanos halfRoundTrip);

} // namespace tocksmith::sim
