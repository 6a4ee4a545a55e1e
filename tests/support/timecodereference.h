// A second, deliberately plain reading of the time-code lines, written
// without Qt's date classes, so that the program's own reading can be checked
// against it: whatever time the program takes from a line must be the time
// this reader finds written there.
//
// NIST: "MJDMJ YY-MM-DD hh:mm:ss ..." The year has two digits; its century
// is the one that puts it nearest the year of the day number (a tie going to
// the day number's own century), or 1990-2089 when the day number is not
// five digits. USNO: "MJDMJ DOY hhmmss UTC". A second 60 is a time only in
// the last minute of a month, and for NIST only with the leap flag 1: the
// inserted leap second, which the POSIX scale numbers as the second before.
//
// The whole-line readers add what the capture demands before it uses a line:
// every character of the line's shape, and fields that agree (the day number
// with the date, USNO's day of the year with its day number, NIST's leap flag
// 0 to 2 and no deleted second named).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tocksmith::fuzz {

struct CivilTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const CivilTime &) const = default;
    // Seconds since 1970-01-01 00:00:00 of this reading on the POSIX scale:
    // second 60 counts as 59.
    std::int64_t secondsSinceEpoch() const;
    std::string text() const;
};

// The marks that make a text a line of that service: "-" at 9 and 12 (NIST),
// "UTC" at 18-20 (USNO).
bool ReferenceNistShape(std::string_view timeCode);
bool ReferenceUsnoShape(std::string_view timeCode);
// The date and time a line's fields name, or nothing when they name none.
std::optional<CivilTime> ReferenceNistTime(std::string_view timeCode);
std::optional<CivilTime> ReferenceUsnoTime(std::string_view timeCode);
// The time of a whole time code (NIST 49 characters, USNO 20) that the
// capture may use, or nothing.
std::optional<CivilTime> ReferenceNistLine(std::string_view timeCode);
std::optional<CivilTime> ReferenceUsnoLine(std::string_view timeCode);
// The time of a whole TF.583 time code (77 characters, the flag not
// included): its UTC fields with the local seconds, when the local fields
// (in the zone the line names, MEZ +1 h or MESZ +2 h, with 'A' or 'B' for
// the repeated hour as that zone allows), the weekday, ISO week, day of the
// year and MJD agree with them, and the leap-second field (counted only in
// its own month) allows its second.
std::optional<CivilTime> ReferenceTf583Line(std::string_view timeCode);

// Each service's reference reading, by the key of its row in the program's
// table of services ("nist"), so that a check over every service reads each
// with its own reader and a service without one is told, never read as
// another. lineEnds: what may follow a whole time code to close its line,
// the on-time byte last (NIST's marker; USNO's CR LF and '*'; TF.583's flag,
// CR and LF).
struct ReferenceService {
    std::string_view key;
    std::optional<CivilTime> (*line)(std::string_view timeCode);
    std::span<const std::string_view> lineEnds;
};
// The service of that key, or nullptr when the reference knows none.
const ReferenceService *ReferenceServiceFor(std::string_view key);

// Calendar date of a day count since 1970-01-01, and back.
void CivilFromDays(std::int64_t days, int &year, int &month, int &day);
std::int64_t DaysFromCivil(int year, int month, int day);

} // namespace tocksmith::fuzz
