// The European telephone time code of ITU-R TF.583, as every generator of it
// sends it: PTB's, INRIM's and the others'. One line a second, 78
// characters, CR, then the LF on the second.
//
// The generators differ in small things, which the reader takes all of:
// - the zone: PTB's MEZ/MESZ, INRIM's CET/CEST, and WET/WEST, GMT/BST and
//   EET/EEST that other generators may name (kTf583Zones); whatever its
//   name, the local fields must be the UTC fields moved by that zone's
//   hours, so a zone that disagrees with them makes no sample;
// - the leap field without a leap second: PTB's "000", INRIM's "+00" (or
//   "-00");
// - the text fragment's number: a digit at PTB, a blank at INRIM;
// - the delay the line assumes until it is measured, which its delay field
//   shows (kTf583Generators).
#pragma once

#include "linetime.h"

#include <QByteArrayView>
#include <optional>
#include <string_view>

namespace tocksmith {

// "2026-12-16 08:30:07 MEZ  35135003280220261216073061390+10000501TOCKSMITH MODE":
// local date and time (':' between hour and minute, 'A' or 'B' in the hour
// repeated when summer time ends), zone, ISO weekday, week and day of the
// year of the local date, month, day and hour of the next change of zone,
// UTC date, hour and minute, MJD, DUT1, leap second, delay in ms, a text
// fragment's number (or a blank) and text; then '*' (delay assumed) or '#'
// (measured), CR, and the LF on the second.
inline constexpr char kTf583TimeCodePicture[] = "dddd-dd-dd ddpdd:dd ppppp"     // local date and time, zone
                                                "ddddddddddddddddddddddddddddd" // weekday to MJD
                                                "sdpdddddppppppppppppppp";      // DUT1 to the text
inline constexpr char kTf583Picture[] = "dddd-dd-dd ddpdd:dd ppppp"
                                        "ddddddddddddddddddddddddddddd"
                                        "sdpdddddpppppppppppppppm\r";
static_assert(sizeof kTf583TimeCodePicture - 1 == 77);
static_assert(std::string_view(kTf583Picture).starts_with(kTf583TimeCodePicture));
static_assert(sizeof kTf583Picture - 1 == 79, "78 characters and the CR");

// A zone a line may name, as its five columns hold it, and its hours ahead
// of UTC. The hour that summer time's end repeats is marked 'A' in its
// first pass, still summer time, and 'B' in its second.
struct Tf583Zone {
    QByteArrayView name;
    int hoursAhead;
    char repeatedHourMark;
};
inline constexpr Tf583Zone kTf583Zones[] = {
    {"MEZ  ", 1, 'B'}, {"MESZ ", 2, 'A'}, // PTB
    {"CET  ", 1, 'B'}, {"CEST ", 2, 'A'}, // INRIM
    {"WET  ", 0, 'B'}, {"WEST ", 1, 'A'}, // other generators may name these
    {"GMT  ", 0, 'B'}, {"BST  ", 1, 'A'}, // as above
    {"EET  ", 2, 'B'}, {"EEST ", 3, 'A'}, // as above
};

// What is known of each generator: how early it sends its LF until the
// caller's echoes have measured the line (the delay field shows it), and how
// long it keeps a call (0: not known).
struct Tf583Generator {
    const char *institute;
    int assumedDelayMs; // 0: not known
    int callLimitSeconds;
};
inline constexpr Tf583Generator kTf583Generators[] = {
    {"PTB", 50, 0},
    {"INRIM", 70, 0},
    {"ROA", 0, 120}, // ROA cuts a call after two minutes
    {"SP", 50, 0},
};
// The shortest call a generator is known to keep.
constexpr int ShortestTf583CallSeconds()
{
    int shortest = 0;
    for (const Tf583Generator &generator : kTf583Generators) {
        if (generator.callLimitSeconds > 0 && (shortest == 0 || generator.callLimitSeconds < shortest))
            shortest = generator.callLimitSeconds;
    }
    return shortest;
}
inline constexpr int kShortestTf583CallSeconds = ShortestTf583CallSeconds();

// The time code (the line without its flag), read strictly: the UTC fields
// name the time (the seconds are the local field's, the zones being whole
// hours); the local date and time, its weekday, week and day of the year,
// and the MJD must all agree with them.
std::optional<LineTime> ReadTf583TimeCode(QByteArrayView code);

} // namespace tocksmith
