// The service's side of a call on scripted time, for a service that
// measures the line's delay from the markers the caller echoes (NIST's
// markers, TF.583's flags): each second's line goes `advance` early over a
// line of a fixed one-way delay, and once three echoes in a row have come
// back the service takes half their round trip as its advance and says so
// with its calibrated marker ('#').
//
// The line model is what differs from one such service to another: how a
// line looks for a UTC second, a marker and an advance in force, the
// advance it assumes before it has measured, and whether it measures in
// whole milliseconds (as TF.583's delay field shows them). A new service
// that calibrates adds its row to LineModels().
#pragma once

#include "contextrig.h"
#include "timeservice.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>
#include <span>

namespace tocksmith::test {

struct LineModel {
    const char *name; // the service's key, and the tests' name for the row
    const TimeService &service;
    // A whole line with its on-time bytes, for the second `utc`.
    QByteArray (*line)(const QDateTime &utc, char marker, MonoTime advance);
    MonoTime assumedAdvance;
    bool wholeMilliseconds;
};

// The line models of the services that calibrate, and the one of a
// service (a service without one stops the test).
std::span<const LineModel> LineModels();
const LineModel &LineModelOf(const TimeService &service);

struct ScriptedService {
    // Lines from the first second on for two minutes, the service's clock
    // `ahead` of the system clock's.
    ScriptedService(ContextRig &rig, const LineModel &model, MonoTime ahead, MonoTime delay);
    ScriptedService(const ScriptedService &) = delete;
    ScriptedService &operator=(const ScriptedService &) = delete;

    // The service's line now, with its marker and advance.
    QByteArray line(const QDateTime &utc) const;
    bool calibrated() const { return consecutive >= 3; }

    ContextRig &rig;
    const LineModel &model;
    MonoTime ahead;
    MonoTime delay;
    MonoTime advance;
    bool echoesArrive = true; // false: echoes come back garbled or not at all
    // Each line's and each echo's own delay, for a line that jitters or is
    // slower one way; unset: `delay` both ways.
    std::function<MonoTime()> lineDelay;
    std::function<MonoTime()> echoDelay;
    // Replaces the service's line: the n-th line sent and its UTC.
    std::function<QByteArray(int n, const QDateTime &utc)> replaceLine;
    std::function<void(int n)> onSend;

    int sent = 0;
    QByteArray echoes; // every byte the caller sent back while online
    MonoTime lastSend{0};
    MonoTime echoedSince{-std::chrono::seconds(10)};
    int consecutive = 0;

private:
    void sendLine(MonoTime second, MonoTime send);
    void echoBack(MonoTime sent);
};

} // namespace tocksmith::test
