// The command line of tocksmith-sync.
#pragma once

#include <QString>
#include <QStringList>

namespace tocksmith {

// --samples: at least one; at most what fits in the capture's time after
// the calibration.
inline constexpr int kMostSamplesPerCall = 15;

struct SyncOptions {
    QString settingsDir; // empty: the window program's folder
    QString device;      // empty: the COM ports as the settings map them
    bool json = false;
    bool set = false;        // set the system clock from the received time
    QString chronySock;      // feed chronyd's SOCK reference clock instead
    int samples = 0;         // with chronySock: samples per call; 0: the default
    int retries = 0;         // redials after a failed call
    QString number;          // dial this number, not the settings' one
    bool history = false;    // print the record of calls, make none
    bool disableNtp = false; // and turn automatic time synchronisation off first (implies set)
    bool help = false;
    bool version = false;
    QString error; // a usage error, for standard error
};

// arguments without the program name.
SyncOptions ParseSyncOptions(const QStringList &arguments);
QString SyncUsageText();

} // namespace tocksmith
