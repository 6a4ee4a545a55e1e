// The simulator's --help, apart from the parsing of what it describes.
#include "options.h"

namespace tocksmith::sim {

// Builds nothing at run time: the whole text is one literal, copied into the returned string.
// Defaults, ranges and sample log lines are therefore typed in by hand, and no compiler check ties
// them to the code. The 45 ms for NIST repeats kNistAdvance, and the ten bit times a character
// repeat kCharacterBits. The log samples follow the format strings in TimeService's sendLine,
// sendLate, markerAtFarEnd and fromCaller, so "+0.412 ms" has the three decimals and forced sign
// of "%+.3f", and "412.5 ms" the one decimal of "%.1f". Change either side and the other has to
// follow.
std::string UsageText()
{
    // In a raw string each blank and line break reaches the reader as typed, and backslashes are
    // not escapes. The text starts right after the opening parenthesis, so no empty line comes
    // first, and the break before the closing one ends the last line. A closing parenthesis
    // directly followed by a double quote would end the literal early; the reverse order, as after
    // "#", is harmless. One figure is derived: plain noise mixes five kinds, each drawn apart at
    // 0.05, so 0.95 to the fifth power, about 0.77, gives the "four seconds in five". Another
    // default rate or a sixth plain kind changes it.
    return R"(Usage: tocksmith-modem-sim [options]

A Hayes modem with a telephone time service behind it, on a pseudo-terminal.
The first line of standard output is the device path. SIGTERM or SIGINT ends
the simulator and removes the link.

  --service nist|usno|tf583
                          time service reached by a dial (default nist);
                          tf583: the European telephone time code (PTB)
  --offset SECONDS        service clock = system clock + SECONDS (may be
                          negative or fractional; default 0)
  --link PATH             also make a symbolic link PATH to the device
  --ring SECONDS          time from dial to result (default 3)
  --connect TEXT          result of a dial that connects (default
                          "CONNECT 9600", with tf583 "CONNECT 1200";
                          "CONNECT" alone is allowed)
  --call-length SECONDS   the service hangs up after this long (default 45,
                          with tf583 120)
  --reject STRING         answer ERROR to this whole command line, e.g.
                          AT&F2L0, or AT#UD for a modem without the line
                          report (repeatable)
  --busy-number NUMBER    a dial of NUMBER (as the program sends it after
                          ATDT or ATDP) ends BUSY (repeatable)
  --echo 0|1              echo at start and after ATZ / AT&F (default 1)
  --answer-speeds LIST    answer only while the port is set to one of these
                          speeds, e.g. 9600,2400; silence at other speeds
  --fault NAME            repeatable; NAME is one of
                            busy, no-carrier, no-dialtone, no-dial-tone:
                              the dial ends with that result
                            no-answer: a dial never gets a result
                            silent: the modem answers nothing at all
                            drop-after=N: NO CARRIER N seconds into a call
                            vanish-after=N: N seconds into a call the device
                              disappears (the far end reads end of file / EIO)
                              and the simulator exits
                            noise: a noisy line, all kinds below mixed
                              (with the default rate about four seconds in
                              five come through clean)
                            noise=KIND[,KIND...]: only these kinds of noise:
                              junk: random bytes before and inside the
                                line; never "*", CR, LF, NUL, XON, XOFF
                              marker-junk: a few random bytes with a "*" or
                                "#" among them right ahead of the line
                              stray-marker: a byte of the line replaced by
                                "*" or "#"
                              lost-line-end: a CR or LF of the second lost;
                                a TF.583 LF lost loses its second's marker
                              lost-marker: the on-time character lost (the
                                "*" or "#", TF.583's LF); the service never
                                gets an echo of it
                            noise=KIND[,KIND...] also takes kinds that leave
                              every line well-shaped, which plain noise
                              leaves out (add them with a second --fault):
                              shifted-seconds: the line names a second 1 or
                                2 s off within its minute, all else sound
                              digit: one digit of the line changed to
                                another
                              duplicate: the line, marker and all, sent
                                again right after its on-time character
                              resent-late: the line of the second before
                                (at times the one before that) sent again,
                                whole, at a random moment before the next
                            flood: instead of time codes, digits, blanks and
                              lower-case letters as fast as they are read
                            no-escape: "+++" is not recognised, so hang-up
                              commands go down the line and get no answer
  --noise-rate P          share of seconds each chosen kind of noise hits,
                          0 to 1, drawn apart for every kind (default 0.05)
  --noise-rate KIND=P     the share for that kind alone, e.g.
                          shifted-seconds=0.5 (repeatable)
  --leap-second           a leap second at the end of the month the service
                          clock is in at the start: 23:59:60 after 23:59:59,
                          announced through that month (NIST, TF.583); see
                          below
  --line-delay MS         one-way delay of the telephone line, 0 to 400 ms,
                          both ways (default: 45 with NIST, 50 with tf583 (70
                          with --tf583-variant inrim),
                          0 with USNO, so that a marker sent as early as the
                          service assumes arrives on its second)
  --jitter MS             each chunk on the line (a time-code line, a marker,
                          a read from the far end) is delayed by line delay
                          +- a uniform random jitter, at most the line delay
                          and 50 ms; byte order is kept (default 0)
  --pacing on|off         on (the default): each character takes ten bit
                          times at the speed the CONNECT text names (300
                          for "CONNECT" alone), and reaches the far end once
                          its stop bit is in, as on a real line; off: the
                          line's bytes come at once
  --no-echo-loop          the modem swallows what the far end sends online,
                          so NIST and TF.583 never see an echo and never
                          measure the line
  --tf583-echo measure|never
                          with tf583: whether the service measures the
                          line's delay from the caller's echoes (default
                          measure); never: always "*" and 050 ms, while the
                          echoes still reach it and are logged
  --tf583-variant ptb|inrim
                          with tf583: whose generator's line the service
                          sends (default ptb); inrim: zone CET/CEST, leap
                          field "+00" without a leap second, a blank for the
                          text fragment's number, text "CTD IEN TORINO", and
                          the LF 70 ms early until the line is measured
  --seed N                seed of the noise and jitter, so that a run
                          repeats (default: random; the log names it)
  --log FILE              one line per command line received and per event,
                          with the UTC time to the millisecond
  --help                  this text

Modem: AT command lines end with CR; E0/E1, V0/V1, Q0/Q1, Z, &F, H, O and
D (ATD, ATDT, ATDP) and S12=n act, #UD reports the last call's line (a
DIAG line of the line model), anything else after AT is answered OK.
Any character sent while dialling abandons the call. Online, "+++" between
silences of at least the guard time (S12 fiftieths of a second, one second by
default) returns to command mode with OK; ATO goes back online; ATH hangs up.
Closing the device drops a call, as DTR would.

NIST: after a short banner, once a second CR LF and
  MJD YR-MO-DA HH:MM:SS TT L DUT1 msADV UTC(NIST) *
with the middle of the "*"'s stop bit sent msADV milliseconds before the
second the line names, so that it arrives on the second when msADV is the
line delay. msADV starts at
045.0. A marker character ("*" or "#") sent back online after the marker
reached the far end and before the next line goes out is that marker's
echo; after three echoes in a row msADV becomes half the round trip (marker
out of the service to echo back there, less the marker's own character time
when the line is paced) and the marker becomes "#"; each
further echo sets msADV again. Echoes that stop leave msADV as it was, and
after three missed seconds the marker is "*" again until three echoes in a
row come back. USNO: once a second
  MJD DOY HHMMSS UTC
CR LF, then "*" CR LF, the "*" sent 1.7 ms after the second the line names,
as USNO's generator sends it.

TF.583 (V.22, 1200 bit/s, 8 data bits, no parity): once a second a line of
78 characters, CR, then LF; the second the line names starts with its LF.
  2026-12-16 08:30:07 MEZ  35135003280220261216073061390+1000050
  1TOCKSMITH MODE*
(one line, cut in two here): local date and time (':' after the hour, or
'A'/'B' in the first/second pass of the hour repeated in October), MEZ or
MESZ, ISO weekday, week, day of the year, month/day/local hour of the next
change of zone, UTC year-month-day-hour-minute, MJD, DUT1 (+1: +0.1 s),
leap second ("000", or "+" and the month it ends, through that month),
delay in ms, text fragment number and 14 characters, "*" delay assumed or
"#" measured. The LF goes out as many ms early as the delay field says,
050 at first. The caller's "*" or "#" sent back after the LF reached it is
the echo; the rules are NIST's: after three in a row the line shows "#"
and half the round trip (LF out to echo back, less the LF's own character
time when the line is paced) in whole ms. Summer time by
the EU rule (last Sundays of March and October, 01:00 UTC).

With --leap-second the service's clock (system clock + --offset, which has
no 23:59:60) should be set just before the end of a month. The 23:59:60
marker goes out one second after the 23:59:59 one, on the second that is
00:00:00 on that clock, and the 00:00:00 marker one second later: from the
leap second on, the service's time is its clock less one second. USNO's
line reads 235960; TF.583's local time reads 00:59:60 MEZ (01:59:60 MESZ in
summer) with its UTC fields at 23:59.

The log tells, for every second, what went ahead of the marker and what
noise hit it ("time code for 2026-12-16 07:30:01 clean: ..." or "... junk+
lost-marker: ..."; for the well-shaped kinds also "noise for 2026-12-16
07:30:01: shifted-seconds -1 s, digit at column 18 4 to 7, duplicate,
resent-late the line for 2026-12-16 07:30:00", and "resent-late line sent
412.5 ms after the on-time part: ..." when that copy goes), then, as the
marker reaches the far end, the service's
time at its arrival against the instant it marks ("marker # for 2026-12-16
07:30:01 arrived +0.412 ms, advance 037.6 ms") or that the line lost it
("marker * for ... lost"), so a client's offset can be checked against the
truth: service time = system time + --offset (less one second after a leap
second). Seconds are named in UTC; for TF.583 the marker is the line's "*"
or "#" and what arrived (or was lost) is its LF. An echo shows its round
trip and, of that, the time it took at the far end, the line's delays left
out ("echo # back after 120.912 ms, advance 060.2 ms, calibrated; at the far
end 0.431 ms").
)";
}

} // namespace tocksmith::sim
