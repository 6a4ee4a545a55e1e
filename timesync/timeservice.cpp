#include "timeservice.h"

#include "portsettings.h"

#include <QDate>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tocksmith {

namespace {

using namespace std::chrono;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsMarker(char c)
{
    return c == '*' || c == '#';
}

bool Fits(char c, char picture)
{
    switch (picture) {
    case 'd': return IsDigit(c);
    case 's': return c == '+' || c == '-' || c == ' ';
    case 'a': return IsDigit(c) || (c >= 'A' && c <= 'Z');
    case 'p': return c >= ' ' && c <= '~' && !IsMarker(c);
    case 'm': return IsMarker(c);
    default: return c == picture;
    }
}

bool MatchesPicture(QByteArrayView bytes, const char *picture)
{
    const qsizetype length = qsizetype(std::strlen(picture));
    if (bytes.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (!Fits(bytes[i], picture[i]))
            return false;
    }
    return true;
}

int Digits(QByteArrayView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// MJD 0 is 17 November 1858, Julian day 2400001.
QDate DateFromMjd(qint64 mjd)
{
    return QDate::fromJulianDay(mjd + 2400001);
}

bool LastDayOfMonth(const QDate &date)
{
    return date.day() == date.daysInMonth();
}

// hh:mm:ss of a line dated `date`, or nothing when it names no second of
// that day. 23:59:60 is a second only where an inserted leap second may
// fall, the end of a month, and only when the line may announce one; a
// deleted 23:59:59 is no second at all.
std::optional<seconds> SecondOfDay(const QDate &date, int h, int m, int s, Leap leap)
{
    const bool lastMinute = LastDayOfMonth(date) && h == 23 && m == 59;
    if (h > 23 || m > 59 || s > 60)
        return std::nullopt;
    if (s == 60 && !(lastMinute && leap == LeapInsertSecond))
        return std::nullopt;
    if (s == 59 && lastMinute && leap == LeapDeleteSecond)
        return std::nullopt;
    return hours(h) + minutes(m) + seconds(std::min(s, 59));
}

UtcTime Midnight(const QDate &date)
{
    return UtcTime(sys_days(year(date.year()) / date.month() / date.day()));
}

std::optional<double> Number(QByteArrayView field)
{
    bool ok = false;
    const double value = field.toByteArray().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// "61389 26-12-15 17:04:00 00 0 +.1 045.0 UTC(NIST) ": day number, date,
// UTC, daylight-saving code, leap flag, DUT1, advance, the generator.
constexpr char kNistPicture[] = "ddddd dd-dd-dd dd:dd:dd dd d s.d ddd.d UTC(aaaa) ";
// "61389 349 170400 UTC" CR LF: day number, day of the year, UTC; the
// on-time '*' on a line of its own.
constexpr char kUsnoTimeCodePicture[] = "ddddd ddd dddddd UTC";
constexpr char kUsnoPicture[] = "ddddd ddd dddddd UTC\r\n";

// The day number and the date fields must name the same day: a digit
// changed by noise in either shows as a disagreement.
std::optional<LineTime> ReadNistTimeCode(QByteArrayView code)
{
    if (!MatchesPicture(code, kNistPicture))
        return std::nullopt;
    const QDate date = DateFromMjd(Digits(code, 0, 5));
    if (date.year() % 100 != Digits(code, 6, 2) || date.month() != Digits(code, 9, 2)
        || date.day() != Digits(code, 12, 2))
        return std::nullopt;
    const int flag = Digits(code, 27, 1);
    if (flag > LeapDeleteSecond)
        return std::nullopt;
    const Leap leap = Leap(flag);
    const int second = Digits(code, 21, 2);
    const std::optional<seconds> ofDay =
        SecondOfDay(date, Digits(code, 15, 2), Digits(code, 18, 2), second, leap);
    if (!ofDay)
        return std::nullopt;
    LineTime time;
    time.utc = Midnight(date) + *ofDay;
    time.leapSecond = second == 60;
    time.leap = leap;
    time.dut1 = Number(code.sliced(29, 3));
    time.advanceMs = Number(code.sliced(33, 5));
    return time;
}

// USNO sends no leap flag; its 23:59:60 line says the second is inserted.
std::optional<LineTime> ReadUsnoTimeCode(QByteArrayView code)
{
    if (!MatchesPicture(code, kUsnoTimeCodePicture))
        return std::nullopt;
    const QDate date = DateFromMjd(Digits(code, 0, 5));
    if (date.dayOfYear() != Digits(code, 6, 3))
        return std::nullopt;
    const int second = Digits(code, 14, 2);
    const std::optional<seconds> ofDay = SecondOfDay(date, Digits(code, 10, 2), Digits(code, 12, 2), second,
                                                     second == 60 ? LeapInsertSecond : LeapNone);
    if (!ofDay)
        return std::nullopt;
    LineTime time;
    time.utc = Midnight(date) + *ofDay;
    time.leapSecond = second == 60;
    return time;
}

// "2026-12-16 08:30:07 MEZ  35135003280220261216073061390+10000501TOCKSMITH MODE":
// local date and time (':' between hour and minute, 'A' or 'B' in the hour
// repeated when summer time ends), zone, ISO weekday, week and day of the
// year of the local date, month, day and hour of the next change of zone,
// UTC date, hour and minute, MJD, DUT1, leap second, delay in ms, a text
// fragment's number and text; then '*' (delay assumed) or '#' (measured),
// CR, and the LF on the second.
constexpr char kTf583TimeCodePicture[] = "dddd-dd-dd ddpdd:dd ppppp"     // local date and time, zone
                                         "ddddddddddddddddddddddddddddd" // weekday to MJD
                                         "sdpddddddpppppppppppppp";      // DUT1 to the text
constexpr char kTf583Picture[] = "dddd-dd-dd ddpdd:dd ppppp"
                                 "ddddddddddddddddddddddddddddd"
                                 "sdpddddddppppppppppppppm\r";
static_assert(sizeof kTf583TimeCodePicture - 1 == 77);
static_assert(std::string_view(kTf583Picture).starts_with(kTf583TimeCodePicture));
static_assert(sizeof kTf583Picture - 1 == 79, "78 characters and the CR");

// The zones a TF.583 line names and their hours ahead of UTC. The hour that
// summer time's end repeats is marked 'A' in its first pass, still summer
// time, and 'B' in its second.
struct Tf583Zone {
    QByteArrayView name;
    int hoursAhead;
    char repeatedHourMark;
};
constexpr Tf583Zone kTf583Zones[] = {{"MEZ  ", 1, 'B'}, {"MESZ ", 2, 'A'}};

const Tf583Zone *Tf583ZoneNamed(QByteArrayView name)
{
    for (const Tf583Zone &zone : kTf583Zones) {
        if (zone.name == name)
            return &zone;
    }
    return nullptr;
}

// "000", or '+' (a second added) or '-' (one taken away) and the month at
// whose end it falls. It counts only in that month of the line's UTC date:
// an announcement ahead of its month is no leap second of this one.
std::optional<Leap> Tf583Leap(QByteArrayView field, int utcMonth)
{
    if (field == "000")
        return LeapNone;
    const int month = Digits(field, 1, 2);
    if ((field[0] != '+' && field[0] != '-') || month < 1 || month > 12)
        return std::nullopt;
    if (month != utcMonth)
        return LeapNone;
    return field[0] == '+' ? LeapInsertSecond : LeapDeleteSecond;
}

// The UTC fields name the time (the seconds are the local field's, the
// zones being whole hours); the local date and time, its weekday, week and
// day of the year, and the MJD must all agree with them, so that noise in
// any of them makes the line no sample.
std::optional<LineTime> ReadTf583TimeCode(QByteArrayView code)
{
    if (!MatchesPicture(code, kTf583TimeCodePicture))
        return std::nullopt;
    const Tf583Zone *zone = Tf583ZoneNamed(code.sliced(20, 5));
    const char hourMark = code[13];
    if (!zone || (hourMark != ':' && hourMark != zone->repeatedHourMark))
        return std::nullopt;
    const QDate date(Digits(code, 37, 4), Digits(code, 41, 2), Digits(code, 43, 2));
    if (!date.isValid() || DateFromMjd(Digits(code, 49, 5)) != date)
        return std::nullopt;
    const std::optional<Leap> leap = Tf583Leap(code.sliced(56, 3), date.month());
    if (!leap)
        return std::nullopt;
    const int hour = Digits(code, 45, 2);
    const int minute = Digits(code, 47, 2);
    const int second = Digits(code, 17, 2);
    const std::optional<seconds> ofDay = SecondOfDay(date, hour, minute, second, *leap);
    if (!ofDay)
        return std::nullopt;

    const QDateTime local = QDateTime(date, QTime(hour, minute), Qt::UTC).addSecs(zone->hoursAhead * 3600);
    const QDate localDate = local.date();
    if (Digits(code, 0, 4) != localDate.year() || Digits(code, 5, 2) != localDate.month()
        || Digits(code, 8, 2) != localDate.day() || Digits(code, 11, 2) != local.time().hour()
        || Digits(code, 14, 2) != local.time().minute() || Digits(code, 25, 1) != localDate.dayOfWeek()
        || Digits(code, 26, 2) != localDate.weekNumber() || Digits(code, 28, 3) != localDate.dayOfYear())
        return std::nullopt;

    LineTime time;
    time.utc = Midnight(date) + *ofDay;
    time.leapSecond = second == 60;
    time.leap = *leap;
    time.dut1 = (code[54] == '-' ? -1 : 1) * Digits(code, 55, 1) / 10.0;
    time.delayMs = Digits(code, 59, 3);
    return time;
}

// NIST's '*' or '#' ends the line and is the second; it goes straight back,
// for the service to measure the line's round trip.
constinit const PictureRule kNistRule(kNistPicture, "*#", int(sizeof kNistPicture) - 1);
constinit const PictureRule kUsnoRule(kUsnoPicture, "*", -1);
// TF.583's LF is the second; what goes back is the line's '*' or '#', sent
// the moment the LF comes.
constexpr int kTf583FlagIndex = 77;
constinit const PictureRule kTf583Rule(kTf583Picture, "\n", kTf583FlagIndex);

// Bell 212A holds a modem to 1200 bit/s on North American lines, V.22 on
// European ones; "+MS=" is the ITU's way to say so, "B1"/"B0" the makers'.
constexpr HoldCommands kBell212Hold{"+MS=B212", "B1"};
constexpr HoldCommands kV22Hold{"+MS=V22", "B0"};

// One row a service; each field's comment says what it is for that service.
constinit const TimeService kServices[] = {
    {
        .key = "nist",                          // --service nist, the preference
        .name = "NIST",                         // the report, calls.log
        .refid = "NIST",                        // NTP's identifier of ACTS
        .rule = kNistRule,                      // 50 characters closed by '*' or '#'
        .timeCodeLength = 49,                   // the line without its marker
        .markerIndex = 49,                      // the marker is the on-time byte
        .calibratedMarker = '#',                // once the advance is measured
        .markerBytes = "*#",                    // the two markers
        .calibration = Calibration::EchoMarker, // from the echoed markers
        .readTimeCode = ReadNistTimeCode,       // day number, date, time, leap flag
        // What a call that got no sound time from it says:
        .failureMessage = "Unable To Synchronize Data With NIST",
        .defaultNumber = "1-303-494-4774",                // ACTS, Boulder
        .portSettings = "9600,n,8,1",                     // ACTS answers up to 9600 bit/s
        .sourceLine = SourceLine::Nist,                   // the settings file's NIST line
        .settingsNumber = &TimeSettings::nistPhoneNumber, // the file's NIST number
        .holdCommands = kBell212Hold,                     // a North American line
        .optionName = "Option6",                          // the classic page's NIST button
        .optionText = "NIST",                             // its text
        .optionPlace = 1,                                 // under USNO's
        // Calibrated, NIST advances its marker so that the middle of its
        // stop bit arrives on the second; its default 45 ms allows about
        // one character at 1200 bit/s for the same, so half a bit either way.
        .onTimeBits = 0.5,
        .generatorLateUs = 0,
    },
    {
        .key = "usno",                    // --service usno, the preference
        .name = "USNO",                   // the report, calls.log
        .refid = "USNO",                  // NTP's identifier of the USNO
        .rule = kUsnoRule,                // the line, CR LF, then '*' alone
        .timeCodeLength = 20,             // the line without CR LF and '*'
        .markerIndex = 22,                // the '*' after CR LF
        .calibratedMarker = 0,            // USNO never measures the line
        .markerBytes = "*",               // its one marker
        .calibration = Calibration::None, // it assumes no delay
        .readTimeCode = ReadUsnoTimeCode, // day number, day of the year, time
        // What a call that got no sound time from it says:
        .failureMessage = "Unable To Synchronize Data With USNO",
        .defaultNumber = "1-202-653-0351",                // Washington
        .portSettings = "1200,n,8,1",                     // 1200 bit/s only
        .sourceLine = SourceLine::Usno,                   // the settings file's USNO line
        .settingsNumber = &TimeSettings::usnoPhoneNumber, // the file's USNO number
        .holdCommands = kBell212Hold,                     // a North American line
        .optionName = "Option7",                          // the classic page's USNO button
        .optionText = "USNO",                             // its text
        .optionPlace = 0,                                 // the first row's, as always
        // The '*' marks its second from its start bit, and the generator
        // sends it 1.7 ms (+- 0.4 ms) late.
        .onTimeBits = 10,
        .generatorLateUs = 1700,
    },
    {
        .key = "tf583",                         // --service tf583, the preference
        .name = "TF.583",                       // the report, calls.log
        .refid = "PTB",                         // the best known of its services
        .rule = kTf583Rule,                     // 78 characters and CR, closed by LF
        .timeCodeLength = 77,                   // the line without its flag
        .markerIndex = kTf583FlagIndex,         // the flag, '*' or '#', before CR
        .calibratedMarker = '#',                // once the delay is measured
        .markerBytes = "*#",                    // the two flags
        .calibration = Calibration::EchoMarker, // from the echoed flags
        .readTimeCode = ReadTf583TimeCode,      // local and UTC fields that agree
        // What a call that got no sound time from it says:
        .failureMessage = "Unable To Synchronize Data With The TF.583 Service",
        .defaultNumber = "+49 531 512038", // PTB, Braunschweig
        .portSettings = "1200,n,8,1",      // V.22, 1200 bit/s only
        .sourceLine = SourceLine::None,    // only the preferences name it
        .settingsNumber = nullptr,         // the file has no number for it
        .holdCommands = kV22Hold,          // a European line
        .optionName = "OptionTf583",       // a button the classic page lacked
        .optionText = "PTB (TF.583)",      // its text
        .optionPlace = 2,                  // beside USNO's
        // The second begins at the CR to LF transition: the LF's start bit.
        .onTimeBits = 10,
        .generatorLateUs = 0,
    },
};

} // namespace

int PictureRule::contextBytes() const
{
    return m_length;
}

bool PictureRule::matches(QByteArrayView line) const
{
    if (line.size() != m_length + 1)
        return false;
    const char last = line.back();
    return last != 0 && std::strchr(m_onTimeBytes, last) && MatchesPicture(line.first(m_length), m_picture);
}

OnTimeRule::Verdict PictureRule::judge(QByteArrayView seen) const
{
    if (seen.size() < m_length + 1)
        return {};
    const QByteArrayView line = seen.last(m_length + 1);
    if (!matches(line))
        return {};
    return {true, m_echoIndex >= 0 ? line[m_echoIndex] : char(0)};
}

const TimeService &NistService()
{
    return kServices[0];
}

const TimeService &UsnoService()
{
    return kServices[1];
}

const TimeService &Tf583Service()
{
    return kServices[2];
}

std::span<const TimeService> TimeServices()
{
    return kServices;
}

qint32 TimeService::lineSpeed() const
{
    const std::optional<PortSettings> settings = ParsePortSettings(QString::fromLatin1(portSettings));
    return settings ? settings->speed : 0;
}

std::chrono::nanoseconds TimeService::onTimeBefore(qint32 bitRate) const
{
    const std::chrono::nanoseconds late = std::chrono::microseconds(generatorLateUs);
    if (bitRate <= 0)
        return late;
    return late + std::chrono::nanoseconds(qint64(std::llround(onTimeBits * 1e9 / double(bitRate))));
}

} // namespace tocksmith
