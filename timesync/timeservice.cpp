#include "timeservice.h"

#include "linefields.h"
#include "portsettings.h"
#include "tf583timecode.h"

#include <QDate>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tocksmith {

namespace {

using namespace std::chrono;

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
        .readTimeCode = ReadTf583TimeCode,      // local and UTC fields that agree, any generator's
        // What a call that got no sound time from it says:
        .failureMessage = "Unable To Synchronize Data With The TF.583 Service",
        // PTB, Braunschweig; its LF goes 50 ms early until measured, INRIM's
        // 70 ms (the delay field shows either), and ROA ends a call after
        // two minutes (tf583timecode.h).
        .defaultNumber = "+49 531 512038",
        .portSettings = "1200,n,8,1",   // V.22, 1200 bit/s only
        .sourceLine = SourceLine::None, // only the preferences name it
        .settingsNumber = nullptr,      // the file has no number for it
        .holdCommands = kV22Hold,       // a European line
        .optionName = "OptionTf583",    // a button the classic page lacked
        .optionText = "PTB (TF.583)",   // its text
        .optionPlace = 2,               // beside USNO's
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
