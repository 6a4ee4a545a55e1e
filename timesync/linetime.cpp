#include "linetime.h"

namespace tocksmith {

using namespace std::chrono;

UtcTime StartOfNextMonth(UtcTime t)
{
    const year_month_day date{floor<days>(t)};
    const year_month next = year_month(date.year(), date.month()) + months(1);
    return UtcTime(sys_days(next / 1));
}

qint64 SecondsBetween(const LineTime &earlier, const LineTime &later)
{
    qint64 between = floor<seconds>(later.utc - earlier.utc).count();
    const auto either = [&](Leap leap) { return earlier.leapAhead() == leap || later.leapAhead() == leap; };
    const Leap leap = either(LeapInsertSecond) ? LeapInsertSecond
        : either(LeapDeleteSecond)             ? LeapDeleteSecond
                                               : LeapNone;
    if (leap == LeapNone)
        return between;
    // Past the leap second: from 23:59:60 on when one is inserted (the
    // POSIX scale names it and the second before alike), from 00:00:00 on
    // when one is deleted.
    const UtcTime boundary = StartOfNextMonth(earlier.utc);
    const auto past = [&](const LineTime &line) {
        return (leap == LeapInsertSecond && line.leapSecond) || line.utc >= boundary;
    };
    const int crossed = int(past(later)) - int(past(earlier));
    return leap == LeapInsertSecond ? between + crossed : between - crossed;
}

} // namespace tocksmith
