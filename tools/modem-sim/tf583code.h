// The European telephone time code of ITU-R TF.583 (PTB and other
// institutes) as a pure function of the UTC second a line names, with the
// Central European zone rules it needs, so that both can be checked without
// a clock. The simulator's program side is built from what this sends, so
// every field below is what docs/simulator.md and the manual page show.
//
// One line a second, 78 characters, then CR LF. The second starts at the
// CR to LF transition: a line holds for the second its LF starts, so the LF
// is the on-time byte. Columns, from 0:
//   0-18   local date and time, "YYYY-MM-DD hh:mm:ss"; column 13 is 'A' in
//          the first and 'B' in the second pass of the hour repeated when
//          summer time ends, ':' otherwise
//   20-24  zone, "MEZ  " (UTC+1) or "MESZ " (UTC+2)
//   25     ISO weekday (1 Monday), 26-27 ISO week, 28-30 day of the year,
//          all of the local date
//   31-36  month, day and local hour of the next change of zone, on the
//          clock as it reads before the change (02 in spring, 03 in autumn)
//   37-48  UTC year, month, day, hour, minute
//   49-53  Modified Julian Date of the UTC date
//   54-55  DUT1, sign and tenths of a second ("+1", as NIST's "+.1")
//   56-58  leap second: '+' (a second added) or '-' (one taken away) and the
//          month at whose end it falls, through that month (UTC) only, up to
//          and including 23:59:60; "000" otherwise
//   59-61  signal delay in whole milliseconds: the assumed 050, or the one-way
//          delay measured from the caller's echoes
//   62     sequence number of the text fragment, 63-76 the fragment
//   77     '*' the delay is assumed, '#' it is measured
//
// Central European Time: MEZ is UTC+1; MESZ, UTC+2, holds from the last Sunday
// of March to the last Sunday of October, each change at 01:00 UTC (02:00 MEZ
// becomes 03:00 MESZ; 03:00 MESZ becomes 02:00 MEZ). Today's EU rule is used
// for every year, earlier rules included.
//
// The leap second 23:59:60 UTC is the 60th second of the local minute it
// falls in: 00:59:60 MEZ on 1 January, 01:59:60 MESZ on 1 July. Its local
// date, weekday, week and day of the year are that local date's; its UTC
// fields read 23:59 of the UTC day it ends, with that day's MJD, and the
// announcement is still set.
//
// The text fields' content is not known; the simulator sends a message of
// three fragments, numbered 1 to 3, in the seconds 7, 8 and 9 of every ten
// (the local seconds field), and fragment 0, fourteen blanks, in the others,
// so that a line stays a function of its second.
#pragma once

#include "timecode.h"

#include <chrono>
#include <string>
#include <string_view>

namespace tocksmith::sim {

// TF.583's delay field before a caller's echoes have measured the line, and
// how early its LF goes out until then: PTB's, and INRIM's.
inline constexpr std::chrono::milliseconds kTf583AssumedDelay{50};
inline constexpr std::chrono::milliseconds kInrimAssumedDelay{70};

// Whose generator the line is: PTB's, as above, or INRIM's, which differs
// as INRIM documents it: the zone is CET or CEST, the leap field "+00"
// when no leap second is announced, the fragment's number a blank and its
// text always "CTD IEN TORINO".
enum class Tf583Variant { Ptb, Inrim };
inline constexpr std::size_t kTf583LineLength = 78;

// Central European summer time (MESZ) holds at this UTC second.
bool IsCentralEuropeanSummer(SysSeconds utc);
// The first change of zone after `utc`, as a UTC instant.
SysSeconds NextCentralEuropeanChange(SysSeconds utc);

struct TextFragment {
    int sequence;
    std::string_view text; // 14 characters
};
// The fragment a line sends in the local second `secondsField` (0 to 60).
TextFragment Tf583Fragment(int secondsField);

// delay: shown in whole milliseconds; flag: '*' assumed, '#' measured.
std::string Tf583Line(const LineSecond &named, std::chrono::nanoseconds delay = kTf583AssumedDelay,
                      char flag = '*', Tf583Variant variant = Tf583Variant::Ptb);

} // namespace tocksmith::sim
