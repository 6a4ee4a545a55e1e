// The telephone time services, one record each, in the manner of a
// reference-clock driver table: what a line looks like and where its second
// begins, how it names UTC, whether the service calibrates the line delay,
// what it says when a call fails, how it is reached. The session, the
// capture, the decoder and the reports take the record of the service in the
// settings and ask it; nothing else asks which service it is, so a service
// is added by adding a row.
//
// A line is judged by its picture, one character per byte of the line, the
// on-time byte not included: `d` a digit, `s` a sign ('+', '-' or a space),
// `a` an upper-case letter or a digit, `p` any printable byte but a marker
// ('*', '#'), `m` a marker, anything else itself. The on-time byte counts
// only when the bytes right before it fill the whole picture, so that a
// stray marker inside a line, or one behind a torn line, is neither echoed
// nor stamped, and one line's second can never go to another line's marker.
//
// Which service a call uses, and how the settings keep that choice:
// servicechoice.h.
#pragma once

#include "clock.h"
#include "leap.h"
#include "linetime.h"
#include "records.h"
#include "serialport.h"

#include <QByteArrayView>
#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace tocksmith {

// An on-time rule from a picture (see above): the on-time byte is one of
// onTimeBytes right after a whole picture; echoIndex is the byte of the
// line (picture and on-time byte) to send back, -1 for none.
class PictureRule final : public OnTimeRule {
public:
    // Constant: the table is made before anything runs.
    constexpr PictureRule(const char *picture, const char *onTimeBytes, int echoIndex)
        : m_picture(picture),
          m_length(int(std::char_traits<char>::length(picture))),
          m_onTimeBytes(onTimeBytes),
          m_echoIndex(echoIndex)
    {
    }
    Verdict judge(QByteArrayView seen) const override;
    int contextBytes() const override;
    // Whether `line` (as long as the picture and the on-time byte) is whole.
    bool matches(QByteArrayView line) const;

private:
    const char *m_picture;
    int m_length;
    const char *m_onTimeBytes;
    int m_echoIndex;
};

// How a service learns the line's delay.
enum class Calibration {
    None,      // it assumes one
    EchoMarker // it measures the round trip of the markers the caller echoes
};

// How the settings file's NIST/USNO line names a service; None: it cannot.
enum class SourceLine { Nist, Usno, None };

// A modem that starts with a fast modulation may not meet a service that
// answers only slowly; these commands, appended to an initialisation
// string, hold it to the service's line (nullptr: no more of them).
inline constexpr std::size_t kHoldCommands = 2;
using HoldCommands = std::array<const char *, kHoldCommands>;

struct TimeService {
    const char *key;   // "nist": tocksmith-sync's --service, the preference
    const char *name;  // "NIST": the report's "service", calls.log
    const char *refid; // the reference identifier NTP gives the service
    const PictureRule &rule;
    // Of a line (the picture and its on-time byte): the first timeCodeLength
    // bytes are the time code; the byte at markerIndex is the line's marker,
    // which says calibratedMarker once the service has measured the delay.
    int timeCodeLength;
    int markerIndex;
    char calibratedMarker; // 0: the service never says so
    // The bytes that mark time in this service's stream; anywhere but in
    // their place they make the second unusable.
    const char *markerBytes;
    Calibration calibration;
    // The time code read strictly, as the capture must before it uses a
    // second: every field sound and in agreement with the others.
    std::optional<LineTime> (*readTimeCode)(QByteArrayView timeCode);
    const char *failureMessage; // a call that got no sound time from it
    const char *defaultNumber;
    const char *portSettings; // what the service speaks at best
    SourceLine sourceLine;
    // The settings' own number for the service, which Options → Time shows
    // when it is chosen; nullptr: the file has none, and defaultNumber
    // stands.
    QString TimeSettings::*settingsNumber;
    HoldCommands holdCommands;
    // Its button in Options → Time: the Qt object name, the text, and the
    // place it takes among the page's places for them, numbered down the
    // first column, then down the second (the keyboard goes through them
    // row by row).
    const char *optionName;
    const char *optionText;
    int optionPlace;
    // Where the service's second falls in its on-time character. The port
    // stamps a byte once its stop bit is in, ten bit times after
    // its start bit began; the second began onTimeBits bit times before
    // that stamp, and generatorLateUs microseconds before that again where
    // the generator itself sends the character late.
    double onTimeBits;
    int generatorLateUs;

    int lineLength() const { return rule.contextBytes() + 1; }
    // The fastest line the service answers on (bit/s).
    qint32 lineSpeed() const;
    // How long before the stamp of its on-time byte a second began, on a
    // line of `bitRate` bit/s (0: not known, only the generator's lateness).
    std::chrono::nanoseconds onTimeBefore(qint32 bitRate) const;
};

const TimeService &NistService();
const TimeService &UsnoService();
const TimeService &Tf583Service();
std::span<const TimeService> TimeServices();
} // namespace tocksmith
