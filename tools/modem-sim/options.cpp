#include "options.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>

namespace tocksmith::sim {

namespace {

bool toNumber(const std::string &text, double &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

bool toSeconds(const std::string &text, double &value)
{
    return toNumber(text, value) && value >= 0;
}

void AllNoiseKinds(NoiseSettings &noise)
{
    for (const NoiseKindInfo &info : kNoiseKinds)
        noise.kinds.insert(info.kind);
}

bool parseNoiseKinds(const std::string &list, NoiseSettings &noise, std::string &error)
{
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string name = list.substr(from, comma - from);
        const std::optional<NoiseKind> kind = NoiseKindNamed(name);
        if (!kind) {
            error = "unknown kind of noise: " + name;
            return false;
        }
        noise.kinds.insert(*kind);
        from = comma + 1;
    }
    return true;
}

bool toShare(const std::string &text, double &value)
{
    return toNumber(text, value) && value >= 0 && value <= 1;
}

// P for every chosen kind, or KIND=P for one of them.
bool parseNoiseRate(const std::string &text, NoiseSettings &noise)
{
    const auto eq = text.find('=');
    if (eq == std::string::npos)
        return toShare(text, noise.rate);
    const std::optional<NoiseKind> kind = NoiseKindNamed(text.substr(0, eq));
    double rate = 0;
    if (!kind || !toShare(text.substr(eq + 1), rate))
        return false;
    noise.kindRates[*kind] = rate;
    return true;
}

bool parseFault(const std::string &name, Faults &faults, std::string &error)
{
    static const std::map<std::string, Faults::Dial> dialFaults = {
        {"busy", Faults::Dial::Busy},
        {"no-carrier", Faults::Dial::NoCarrier},
        {"no-dialtone", Faults::Dial::NoDialtone},
        {"no-dial-tone", Faults::Dial::NoDialTone},
        {"no-answer", Faults::Dial::NoAnswer},
    };
    if (const auto it = dialFaults.find(name); it != dialFaults.end()) {
        faults.dial = it->second;
        return true;
    }
    if (name == "silent")
        faults.silent = true;
    else if (name == "noise")
        AllNoiseKinds(faults.noise);
    else if (name.rfind("noise=", 0) == 0)
        return parseNoiseKinds(name.substr(6), faults.noise, error);
    else if (name == "flood")
        faults.flood = true;
    else if (name == "no-escape")
        faults.noEscape = true;
    else {
        const auto eq = name.find('=');
        const std::string key = name.substr(0, eq);
        double seconds = 0;
        if (eq == std::string::npos || !toSeconds(name.substr(eq + 1), seconds)
            || (key != "drop-after" && key != "vanish-after")) {
            error = "unknown fault: " + name;
            return false;
        }
        (key == "drop-after" ? faults.dropAfter : faults.vanishAfter) = seconds;
    }
    return true;
}

bool parseSpeeds(const std::string &text, std::set<int> &speeds)
{
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        int speed = 0;
        const char *first = text.data() + from;
        const char *last = text.data() + comma;
        const auto [ptr, ec] = std::from_chars(first, last, speed);
        if (ec != std::errc() || ptr != last || speed <= 0)
            return false;
        speeds.insert(speed);
        from = comma + 1;
    }
    return !speeds.empty();
}

} // namespace

double Options::effectiveLineDelayMs() const
{
    if (lineDelayMs)
        return *lineDelayMs;
    // So that a marker sent as early as the service assumes arrives on time.
    const auto &loopBack = FormatOf(service).loopBack;
    return loopBack ? std::chrono::duration<double, std::milli>(loopBack->assumedAdvance).count() : 0.0;
}

std::string Options::effectiveConnectText() const
{
    return connectText.empty() ? std::string(FormatOf(service).connectText) : connectText;
}

double Options::effectiveCallSeconds() const
{
    return callSeconds ? *callSeconds : FormatOf(service).callSeconds;
}

std::optional<Options> parseOptions(const std::vector<std::string> &args, std::string &error)
{
    Options options;
    bool noiseRateGiven = false;
    bool echoMeasuresGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--no-echo-loop" && !inlineValue) {
            options.echoLoop = false;
            continue;
        }
        if (name == "--leap-second" && !inlineValue) {
            options.leapSecond = true;
            continue;
        }
        auto value = [&](std::string &out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (!value(text))
            return std::nullopt;
        bool ok = true;
        if (name == "--service") {
            const ServiceFormat *format = FormatNamed(text);
            ok = format != nullptr;
            if (format)
                options.service = format->service;
        } else if (name == "--offset") {
            ok = toNumber(text, options.offsetSeconds);
        } else if (name == "--link") {
            options.linkPath = text;
            ok = !text.empty();
        } else if (name == "--ring") {
            ok = toSeconds(text, options.ringSeconds);
        } else if (name == "--connect") {
            options.connectText = text;
            ok = !text.empty();
        } else if (name == "--call-length") {
            double seconds = 0;
            ok = toSeconds(text, seconds);
            options.callSeconds = seconds;
        } else if (name == "--reject") {
            options.rejected.push_back(text);
        } else if (name == "--busy-number") {
            options.busyNumbers.push_back(text);
        } else if (name == "--fault") {
            if (!parseFault(text, options.faults, error))
                return std::nullopt;
        } else if (name == "--log") {
            options.logPath = text;
            ok = !text.empty();
        } else if (name == "--echo") {
            ok = text == "0" || text == "1";
            options.echo = text == "1";
        } else if (name == "--answer-speeds") {
            ok = parseSpeeds(text, options.answerSpeeds);
        } else if (name == "--seed") {
            unsigned seed = 0;
            const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
            ok = ec == std::errc() && ptr == text.data() + text.size();
            options.seed = seed;
        } else if (name == "--line-delay") {
            double ms = 0;
            ok = toSeconds(text, ms) && ms <= kMaxLineDelayMs;
            options.lineDelayMs = ms;
        } else if (name == "--noise-rate") {
            ok = parseNoiseRate(text, options.faults.noise);
            noiseRateGiven = true;
        } else if (name == "--tf583-echo") {
            ok = text == "measure" || text == "never";
            options.echoMeasures = text == "measure";
            echoMeasuresGiven = true;
        } else if (name == "--jitter") {
            ok = toSeconds(text, options.jitterMs) && options.jitterMs <= kMaxJitterMs;
        } else {
            error = "unknown option: " + name;
            return std::nullopt;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + text;
            return std::nullopt;
        }
    }
    if (noiseRateGiven && !options.faults.noise.on()) {
        error = "--noise-rate needs --fault noise";
        return std::nullopt;
    }
    for (const auto &[kind, rate] : options.faults.noise.kindRates)
        if (!options.faults.noise.kinds.count(kind)) {
            error = "--noise-rate " + std::string(NameOf(kind))
                + "=... needs that kind of noise (--fault noise=" + std::string(NameOf(kind)) + ")";
            return std::nullopt;
        }
    if (echoMeasuresGiven && options.service != Service::Tf583) {
        error = "--tf583-echo needs --service tf583";
        return std::nullopt;
    }
    if (options.jitterMs > options.effectiveLineDelayMs()) {
        error = "--jitter exceeds the line delay";
        return std::nullopt;
    }
    return options;
}

std::string usageText()
{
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
                          AT&F2L0 (repeatable)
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
                          both ways (default: 45 with NIST, 50 with tf583,
                          0 with USNO, so that a marker sent as early as the
                          service assumes arrives on its second)
  --jitter MS             each chunk on the line (a time-code line, a marker,
                          a read from the far end) is delayed by line delay
                          +- a uniform random jitter, at most the line delay
                          and 50 ms; byte order is kept (default 0)
  --no-echo-loop          the modem swallows what the far end sends online,
                          so NIST and TF.583 never see an echo and never
                          measure the line
  --tf583-echo measure|never
                          with tf583: whether the service measures the
                          line's delay from the caller's echoes (default
                          measure); never: always "*" and 050 ms, while the
                          echoes still reach it and are logged
  --seed N                seed of the noise and jitter, so that a run
                          repeats (default: random; the log names it)
  --log FILE              one line per command line received and per event,
                          with the UTC time to the millisecond
  --help                  this text

Modem: AT command lines end with CR; E0/E1, V0/V1, Q0/Q1, Z, &F, H, O and
D (ATD, ATDT, ATDP) and S12=n act, anything else after AT is answered OK.
Any character sent while dialling abandons the call. Online, "+++" between
silences of at least the guard time (S12 fiftieths of a second, one second by
default) returns to command mode with OK; ATO goes back online; ATH hangs up.
Closing the device drops a call, as DTR would.

NIST: after a short banner, once a second CR LF and
  MJD YR-MO-DA HH:MM:SS TT L DUT1 msADV UTC(NIST) *
with the "*" sent msADV milliseconds before the second the line names, so
that it arrives on the second when msADV is the line delay. msADV starts at
045.0. A marker character ("*" or "#") sent back online after the marker
reached the far end and before the next line goes out is that marker's
echo; after three echoes in a row msADV becomes half the round trip (marker
out of the service to echo back there) and the marker becomes "#"; each
further echo sets msADV again. Echoes that stop leave msADV as it was, and
after three missed seconds the marker is "*" again until three echoes in a
row come back. USNO: once a second
  MJD DOY HHMMSS UTC
CR LF, then "*" CR LF, the "*" sent at the second the line names.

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
and half the round trip (LF out to echo back) in whole ms. Summer time by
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
or "#" and what arrived (or was lost) is its LF.
)";
}

} // namespace tocksmith::sim
