#include "syncoptions.h"

namespace tocksmith {

namespace {

// More would keep a daily run dialling into the next day's.
constexpr int kMostRetries = 100;

// "--name value" or "--name=value"; false with an error when the value is missing.
bool TakeValue(const QStringList &arguments, int &i, const QString &name, QString &value, QString &error)
{
    const QString &argument = arguments[i];
    if (argument.startsWith(name + u'=')) {
        value = argument.mid(name.size() + 1);
    } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
    } else {
        error = QStringLiteral("option %1 needs a value").arg(name);
        return false;
    }
    if (value.isEmpty()) {
        error = QStringLiteral("option %1 needs a value").arg(name);
        return false;
    }
    return true;
}

bool Is(const QString &argument, const QString &name)
{
    return argument == name || argument.startsWith(name + u'=');
}

} // namespace

SyncOptions ParseSyncOptions(const QStringList &arguments)
{
    SyncOptions options;
    for (int i = 0; i < arguments.size() && options.error.isEmpty(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            options.help = true;
        else if (argument == QLatin1String("--version"))
            options.version = true;
        else if (argument == QLatin1String("--json"))
            options.json = true;
        else if (argument == QLatin1String("--set"))
            options.set = true;
        else if (argument == QLatin1String("--disable-ntp"))
            options.set = options.disableNtp = true;
        else if (Is(argument, QStringLiteral("--settings-dir")))
            TakeValue(arguments, i, QStringLiteral("--settings-dir"), options.settingsDir, options.error);
        else if (Is(argument, QStringLiteral("--device")))
            TakeValue(arguments, i, QStringLiteral("--device"), options.device, options.error);
        else if (argument == QLatin1String("--history"))
            options.history = true;
        else if (Is(argument, QStringLiteral("--chrony-sock")))
            TakeValue(arguments, i, QStringLiteral("--chrony-sock"), options.chronySock, options.error);
        else if (Is(argument, QStringLiteral("--number")))
            TakeValue(arguments, i, QStringLiteral("--number"), options.number, options.error);
        else if (Is(argument, QStringLiteral("--samples"))) {
            QString value;
            if (TakeValue(arguments, i, QStringLiteral("--samples"), value, options.error)) {
                bool ok = false;
                options.samples = value.toInt(&ok);
                if (!ok || options.samples < 1 || options.samples > kMostSamplesPerCall)
                    options.error = QStringLiteral("option --samples needs a number from 1 to %1")
                                        .arg(kMostSamplesPerCall);
            }
        } else if (Is(argument, QStringLiteral("--retry"))) {
            QString value;
            if (TakeValue(arguments, i, QStringLiteral("--retry"), value, options.error)) {
                bool ok = false;
                options.retries = value.toInt(&ok);
                if (!ok || options.retries < 0 || options.retries > kMostRetries)
                    options.error =
                        QStringLiteral("option --retry needs a number from 0 to %1").arg(kMostRetries);
            }
        } else if (argument.startsWith(u'-'))
            options.error = QStringLiteral("unknown option %1").arg(argument);
        else
            options.error = QStringLiteral("unexpected argument %1").arg(argument);
    }
    if (options.error.isEmpty() && options.set && !options.chronySock.isEmpty())
        options.error =
            QStringLiteral("%1 and --chrony-sock exclude each other: chronyd sets the clock")
                .arg(options.disableNtp ? QStringLiteral("--disable-ntp") : QStringLiteral("--set"));
    if (options.error.isEmpty() && options.samples != 0 && options.chronySock.isEmpty())
        options.error = QStringLiteral("option --samples goes with --chrony-sock");
    return options;
}

QString SyncUsageText()
{
    return QStringLiteral("Usage: tocksmith-sync [--settings-dir DIR] [--device PATH] [--json]\n"
                          "                      [--set | --disable-ntp | --chrony-sock PATH [--samples N]]\n"
                          "                      [--retry N] [--number NUMBER]\n"
                          "       tocksmith-sync [--settings-dir DIR] --history\n"
                          "\n"
                          "Dials the time service named in the settings, reads one time code and\n"
                          "prints the received local date and time. The clock is set only with --set.\n"
                          "\n"
                          "  --settings-dir DIR  folder of the settings files (TOCKSET.TKD) and of\n"
                          "                      COMn device links; default: the window program's\n"
                          "  --device PATH       look for the modem on this serial device only\n"
                          "  --json              print the result as one JSON object\n"
                          "  --set               then set the system clock from the received time,\n"
                          "                      as the window program's Update does\n"
                          "  --disable-ntp       --set, and when automatic time synchronisation is on,\n"
                          "                      turn it off first (else the clock is not set)\n"
                          "  --chrony-sock PATH  send each sample of the call to chronyd's SOCK\n"
                          "                      reference clock at PATH; the clock is not set\n"
                          "  --samples N         with --chrony-sock, stay on the line until N seconds\n"
                          "                      in a row went to chronyd (default 7: four in one\n"
                          "                      poll of 4 s or more)\n"
                          "  --retry N           after a busy line, no answer, no dial tone or a\n"
                          "                      garbled line, dial again up to N times, waiting\n"
                          "                      30 s, 2 min, then 10 min before each try\n"
                          "  --number NUMBER     dial NUMBER for this run instead of the settings'\n"
                          "  --history           print the last 20 calls from calls.log\n"
                          "  --help              show this text\n"
                          "  --version           show the version\n"
                          "\n"
                          "Progress and messages go to standard error. Exit status: 0 received,\n"
                          "1 the session failed, 2 a usage error, 3 the clock was not set or chronyd\n"
                          "did not take the samples (the reason on standard error). Each call is\n"
                          "recorded in calls.log in the settings folder.\n");
}

} // namespace tocksmith
