#include "syncrun.h"
#include "testpaths.h"

#include <QJsonDocument>

namespace tocksmith::test {

const QStringList kNoClockRight{QStringLiteral("--bounding-set=-sys_time"),
                                QStringLiteral("--inh-caps=-sys_time")};

QJsonObject SyncRun::json() const
{
    return QJsonDocument::fromJson(out).object();
}

void StartSync(QProcess &process, const QStringList &arguments, const SyncOptions &options)
{
    process.setProgram(QStringLiteral("setpriv"));
    process.setArguments(options.rights + QStringList{BinDir() + QStringLiteral("/tocksmith-sync")}
                         + arguments);
    process.setProcessEnvironment(options.env);
    process.start();
}

SyncRun FinishSync(QProcess &process, int timeoutMs)
{
    SyncRun run;
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = "did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

SyncRun RunSync(const QStringList &arguments, const SyncOptions &options)
{
    QProcess process;
    StartSync(process, arguments, options);
    return FinishSync(process, options.timeoutMs);
}

} // namespace tocksmith::test
