// Records of calls for the stability and prediction tests: calls a number of
// days after a first one, and seeded records of a clock with frequency noise
// of a known level.
#pragma once

#include "callrecord.h"
#include "driftestimate.h"
#include "fedcalls.h"

#include <QDateTime>
#include <QList>

#include <cmath>
#include <optional>
#include <random>

namespace tocksmith::fixtures {

inline const QDateTime kFirstDay(QDate(2026, 1, 5), QTime(6, 0), Qt::UTC);
inline constexpr double kHour = 1.0 / 24;
// One ppm over a day, in seconds.
inline constexpr double kPpmDay = 0.0864;

inline QDateTime Day(double days)
{
    return kFirstDay.addMSecs(std::llround(days * kSecondsPerDay * 1000));
}

inline CallEntry Call(double days, ClockAction clock, std::optional<double> offset)
{
    CallEntry call;
    call.start = Day(days);
    call.service = QStringLiteral("NIST");
    call.number = QStringLiteral("13034944774");
    call.ok = offset.has_value();
    call.result = call.ok ? QStringLiteral("received") : QStringLiteral("Busy");
    call.offsetSeconds = offset;
    call.calibrated = call.ok;
    call.samples = call.ok ? 5 : 0;
    call.clock = clock;
    return call;
}

inline CallEntry Set(double days, double offset)
{
    return Call(days, ClockAction::Set, offset);
}
inline CallEntry Measured(double days, double offset)
{
    return Call(days, ClockAction::Left, offset);
}
inline CallEntry Fed(double days, double offset)
{
    return Call(days, test::FedTo({"chrony-sock"}), offset);
}
inline CallEntry Failed(double days)
{
    return Call(days, ClockAction::Left, std::nullopt);
}
// A call that set a clock reading `years` ahead: its start is the system's,
// its service start the true one.
inline CallEntry SetWhileAhead(double days, int years)
{
    CallEntry call = Set(days, -years * 365.0 * kSecondsPerDay);
    call.serviceStart = call.start;
    call.start = call.start.addYears(years);
    return call;
}

enum class Noise {
    WhiteFrequency,      // the phase a random walk: σ_y(τ) ∝ τ^-½
    RandomWalkFrequency, // the frequency a random walk: σ_y(τ) ∝ τ^+½
};

// The clock's frequency changes hour by hour; the noise's level is σ_y at
// one day.
struct NoisyClock {
    Noise noise = Noise::WhiteFrequency;
    double levelAtOneDay = 5e-7;
    double drift = 5e-6; // a steady rate on top: slow by 0.43 s a day
    unsigned seed = 1;
    int days = 730;
    double failedShare = 0.08;   // days whose call failed
    double measuredShare = 0.25; // good calls that left the clock
    bool setNever = false;       // every good call only measures

    // The per-hour step of the noise behind levelAtOneDay.
    double hourlyStep() const
    {
        constexpr double kHoursADay = 24;
        if (noise == Noise::WhiteFrequency)
            return levelAtOneDay * std::sqrt(kHoursADay);
        return levelAtOneDay / std::sqrt((2 * kHoursADay * kHoursADay + 1) / (6 * kHoursADay));
    }
    // The true σ_y(τ) of the hourly process.
    double deviation(double tauSeconds) const
    {
        const double m = tauSeconds / 3600;
        const double step = hourlyStep();
        if (noise == Noise::WhiteFrequency)
            return step / std::sqrt(m);
        return step * std::sqrt((2 * m * m + 1) / (6 * m));
    }
};

struct NoisyRecord {
    QList<CallEntry> calls;
    QList<double> phase; // the offset of a clock never set, hour by hour from the first day's start

    // The true offset (service time minus system time) `days` after the
    // first day's start, of the clock as `made` (the calls, or the first of
    // them) left it.
    double offsetAt(double days, const QList<CallEntry> &made) const
    {
        double steps = 0;
        for (const CallEntry &call : made) {
            if (call.clock == ClockAction::Set && call.offsetSeconds)
                steps += *call.offsetSeconds;
        }
        return phase[qsizetype(std::lround(days * 24))] - steps;
    }
};

// One call a day at the hour of a daily timer's spread (two hours either
// way), each finding the offset of the clock as this program left it.
inline NoisyRecord NoisyClockRecord(const NoisyClock &clock)
{
    std::mt19937 random(clock.seed);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> spread(-2, 2);
    std::uniform_real_distribution<double> share(0, 1);
    const int hours = clock.days * 24 + 48;
    NoisyRecord record;
    record.phase.resize(hours + 1);
    double rate = 0;
    for (int h = 0; h < hours; ++h) {
        const double noise = clock.hourlyStep() * normal(random);
        rate = clock.noise == Noise::WhiteFrequency ? noise : rate + noise;
        record.phase[h + 1] = record.phase[h] + (clock.drift + rate) * 3600;
    }
    double steps = 0;
    for (int day = 0; day < clock.days; ++day) {
        const int hour = 24 + day * 24 + spread(random);
        if (share(random) < clock.failedShare) {
            record.calls << Failed(hour / 24.0);
            continue;
        }
        const double offset = record.phase[hour] - steps;
        const bool set = share(random) >= clock.measuredShare && !clock.setNever;
        record.calls << (set ? Set(hour / 24.0, offset) : Measured(hour / 24.0, offset));
        if (set)
            steps += offset;
    }
    return record;
}

inline QList<CallEntry> NoisyCalls(const NoisyClock &clock)
{
    return NoisyClockRecord(clock).calls;
}

} // namespace tocksmith::fixtures
