// Whether an unattended run needs to call at all: chronyd's word
// (--if-unsynchronised) or the record's prediction of the clock's error
// (--if-predicted-error-above). Each answer is taken at one instant, which
// the skipped run is then recorded at.
#pragma once

#include "callgate.h"
#include "syncoptions.h"

#include <QDateTime>
#include <QString>

namespace tocksmith {

struct RunGate {
    CallGate gate;
    QDateTime now;
    QString warning; // the record could not be read whole; empty when it could
};

// Asks chronyd; the last good call of the record in recordDir bounds how
// long it may say no.
RunGate AskChronyd(const SyncOptions &options, const QString &recordDir);

// Asks the record in recordDir what the clock has probably gathered since
// its last call. A record that cannot be read predicts nothing, and the run
// calls.
RunGate AskTheRecord(const SyncOptions &options, const QString &recordDir);

} // namespace tocksmith
