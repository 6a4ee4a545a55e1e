// Capturing one time-code line from the time service.
//
// Both services close every line with a "*", the on-time marker, sent at the
// instant the line names. The capture skips to the first marker, takes the
// text up to the next one as the line, and notes when that marker arrived:
// the received time is the line's time at that moment, and the clock tick
// counts on from it.
//
// The line is found by its five-digit Modified Julian Day, the first run of
// exactly five digits in the text (what precedes it is the line end after the
// first marker, or noise). A line that fails its service's shape test, or
// whose fields make no valid date and time, ends the session with the
// service's message: nothing unreadable ever reaches newDateTime.
#pragma once

#include "context.h"

#include <QString>

namespace tocksmith {

// With calibration, how long after the first whole line the capture waits
// for the service's '#', and how many calibrated seconds it then takes.
inline constexpr qint16 kCalibrationSeconds = 12;
inline constexpr int kCalibratedSeconds = 5;

// 0-based index of the first run of exactly five digits, or 0 when there is
// none (the text is then tested whole).
int TimeCodeStart(const QString &received);

// The tests a received text must pass, without the port. tooShort: the text
// failed on length and timeCode was not looked at; otherwise timeCode is the
// text from the day number on, and accepted says whether it passed the shape
// and field tests.
struct TimeCodeCheck {
    bool tooShort = false;
    bool accepted = false;
    QString timeCode;
};
TimeCodeCheck CheckNistText(const QString &received);
TimeCodeCheck CheckUsnoText(const QString &received);

// Both return true when a time code has been stored in timeCode.
bool CaptureNistLine(Context &ctx);
bool CaptureUsnoLine(Context &ctx);

} // namespace tocksmith
