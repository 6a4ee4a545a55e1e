// A service that measures the line from the caller's echoes (NIST's
// loop-back, TF.583's two-way mode), as the service side sees it, apart from
// any clock so that its rules can be checked step by step. The rules are
// NIST's, documented by NIST; TF.583's are not documented, so its row takes
// the same ones with its own assumed delay and whole milliseconds
// (serviceformat.h). Only the advance before the first measurement and the
// resolution of the line's field differ between the rows, so they are the
// row's LoopBackRules and the rest is shared.
//
// The service sends each on-time marker `advance` early. A marker character
// (NIST's marker; TF.583's "*" or "#" at the end of the line, whose on-time
// byte is the LF after it) that comes back from the caller before the next
// line goes out is that marker's echo; its round trip runs from the on-time
// byte leaving the service to the echo arriving back there. Any other byte
// is ignored, and a second whose marker gets no echo is a missed echo.
//
// An echo answers the marker only when the caller sent it after the marker
// reached the caller: a marker character the caller sent back earlier (a
// noisy line's stray "*" ahead of the marker) answers nothing, nor does one
// sent once a late copy of an earlier line reached the caller (it may be the
// copy's); a marker the line lost can have no echo at all, so its second is a
// missed echo. The real service cannot tell these apart; the simulator can,
// and keeps its calibration the truth a caller is judged against.
//
//   - Uncalibrated ("*"): the advance stays as it is (the row's assumed
//     delay at the start of a call: NIST 45.0 ms, TF.583 50 ms). The third
//     echo in a row calibrates: the advance becomes half that echo's round
//     trip and the markers become "#".
//   - Calibrated ("#"): every echo sets the advance afresh to half its own
//     round trip. A missed echo keeps the advance; after three missed
//     echoes in a row the service falls back to "*", keeping the last
//     advance, and three echoes in a row are needed again.
//
// The advance is kept to the resolution the line shows (NIST: a tenth of a
// millisecond, TF.583: a millisecond), and the marker goes out exactly that
// early, so the line's field is the truth. A service told never to measure
// still times the echoes, for the log, but keeps "*" and its assumed delay.
#pragma once

#include "eventloop.h"
#include "timecode.h"

#include <chrono>
#include <optional>
#include <string>

namespace tocksmith::sim {

// What sets one service's measurement apart.
struct LoopBackRules {
    Nanos assumedAdvance; // before any measurement: an assumed one-way delay
    int shownDecimals;    // of a millisecond, in the line's field
};

inline constexpr LoopBackRules kNistLoopBack{kNistAdvance, 1};

class EchoCalibration {
public:
    static constexpr int kEchoesToCalibrate = 3;
    static constexpr int kMissesToFallBack = 3;
    // Half the longest round trip that fits between a marker and the next line.
    static constexpr Nanos kMaxAdvance = std::chrono::milliseconds(450);

    struct Line {
        Nanos advance;
        char marker; // '*' or '#'
    };

    explicit EchoCalibration(LoopBackRules rules = kNistLoopBack, bool measures = true);

    // The on-time character's own time on the line, which its round trip
    // holds besides the line's delay both ways: the advance leaves it out,
    // so that the service's on-time point in the character arrives on time.
    void setCharacterTime(Nanos characterTime) { m_characterTime = characterTime; }

    // The next line is about to go out: settles the last marker's echo (or
    // its absence) and gives this line's advance and marker.
    Line nextLine();
    // The marker of the line just given left the service at `at`.
    void markerSent(char marker, Nanos at);
    // The marker reached the caller at `at`, or the line lost it.
    void markerReached(Nanos at);
    void markerLost();
    // A copy of an earlier line, marker and all, reached the caller at `at`
    // (resent-late noise): a marker character the caller sent from then on
    // may be the copy's echo, which would measure the copy's lateness, so it
    // answers the marker no more.
    void copyReached(Nanos at);
    // A byte the caller sent at `sentAt` arrived at `at`. Returns the round
    // trip when the byte is the echo of the last marker.
    std::optional<Nanos> received(char c, Nanos at, Nanos sentAt);
    // A byte from a caller at the service's end of the line, with no delay
    // between: whether the marker reached it is not asked.
    std::optional<Nanos> received(char c, Nanos at);

    // When the marker now out reached the caller, once it has.
    std::optional<Nanos> markerReachedAt() const { return m_reachedAt; }
    Nanos advance() const { return m_advance; }
    bool calibrated() const { return m_calibrated; }

    const LoopBackRules &rules() const { return m_rules; }

private:
    LoopBackRules m_rules;
    bool m_measures;
    Nanos m_advance;
    bool m_calibrated = false;
    int m_echoesInARow = 0;
    int m_missesInARow = 0;
    bool m_markerOut = false; // a marker is waiting for its echo
    std::optional<Nanos> m_reachedAt;
    std::optional<Nanos> m_copyReachedAt;
    bool m_echoed = false; // the last marker got its echo
    bool m_anySent = false;
    char m_sentMarker = '*';
    Nanos m_sentAt{0};
    Nanos m_characterTime{0};
};

// Advance to the resolution the line writes it in (by default NIST's tenth
// of a millisecond), no longer than EchoCalibration::kMaxAdvance.
Nanos RoundedAdvance(Nanos halfRoundTrip, int shownDecimals = kNistLoopBack.shownDecimals);
// The advance as the line's field shows it: "045.0", or "050" without decimals.
std::string ShownAdvance(Nanos advance, int shownDecimals);

} // namespace tocksmith::sim
