// tocksmith-sync as a child process: a run without the right to set the
// clock that hands back its exit status and what it printed.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace tocksmith::test {

// Long enough for a whole session with its redials on a busy machine.
inline constexpr int kSyncRunTimeoutMs = 150000;

// setpriv's arguments that drop the right to set the clock, for the program
// and whatever it starts.
extern const QStringList kNoClockRight;

struct SyncRun {
    int exitCode = -1; // -1: it crashed, or did not finish and was killed
    QByteArray out;
    QByteArray err;
    QJsonObject json() const;
};

struct SyncOptions {
    QStringList rights = kNoClockRight;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    int timeoutMs = kSyncRunTimeoutMs;
};

// Starts the program under setpriv with options.rights dropped; FinishSync
// waits for it, killing it after timeoutMs.
void StartSync(QProcess &process, const QStringList &arguments, const SyncOptions &options = {});
SyncRun FinishSync(QProcess &process, int timeoutMs = kSyncRunTimeoutMs);
SyncRun RunSync(const QStringList &arguments, const SyncOptions &options = {});

} // namespace tocksmith::test
