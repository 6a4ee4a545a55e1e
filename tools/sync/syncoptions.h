// The command line of tocksmith-sync.
#pragma once

#include "sinktable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tocksmith {

// --if-unsynchronised: how far chronyd's time may be from the true time (its
// root distance) and still count as synchronised, and the reference id of
// this program's own reference clock in chrony.conf.
inline constexpr double kDefaultMaxDistance = 0.1;
inline constexpr char kDefaultRefid[] = "ACTS";

// --if-predicted-error-above: a day's worth of seconds is past any clock
// that keeps time at all between daily calls.
inline constexpr double kMostPredictedErrorSeconds = 86400;

// --step-clock: how far the clock may be moved either way, a century.
inline constexpr double kMostClockStepSeconds = 100 * 366 * 24 * 3600.0;

// --samples: at least one; at most what fits in the capture's time after
// the calibration.
inline constexpr int kMostSamplesPerCall = 15;

struct SyncOptions {
    QString settingsDir; // empty: the window program's folder
    QString device;      // empty: the COM ports as the settings map them
    bool json = false;
    bool set = false;              // set the system clock from the received time
    QList<SinkRequest> sinks;      // feed these time daemons instead, each sample to each
    int retries = 0;               // redials after a failed call
    QStringList numbers;           // dial these, in turn, not the settings' ones
    QString service;               // call this service's key, not the settings' one
    bool history = false;          // print the record of calls, make none
    bool csv = false;              // with history: as CSV (json: as JSON)
    QString metricsFile;           // write the calls' metrics here after each call
    int samples = 0;               // with sinks: samples per call; 0: the default
    bool disableNtp = false;       // and turn automatic time synchronisation off first (implies set)
    QString stateDir;              // calls.log's folder; empty: $STATE_DIRECTORY, else settingsDir
    bool ifUnsynchronised = false; // call only when chronyd is not synchronised to another source
    double maxDistance = kDefaultMaxDistance; // seconds
    QString refid = QLatin1String(kDefaultRefid);
    QString chronycHost;      // chronyc's -h; empty: chronyc's own default
    int atLeastEveryDays = 0; // with ifUnsynchronised: call anyway after this long without a good call
    // Call only when the clock has probably drifted past this many seconds
    // since the last call, by the record's drift and stability.
    std::optional<double> ifPredictedErrorAbove;
    std::optional<double> stepClock; // move the clock by this many seconds, and make no call
    bool help = false;
    bool version = false;
    QString error; // a usage error, for standard error
};

// arguments without the program name.
SyncOptions ParseSyncOptions(const QStringList &arguments);
QString SyncUsageText();

} // namespace tocksmith
