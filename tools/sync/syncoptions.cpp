#include "syncoptions.h"

namespace tocksmith {

namespace {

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
        else if (argument.startsWith(u'-'))
            options.error = QStringLiteral("unknown option %1").arg(argument);
        else
            options.error = QStringLiteral("unexpected argument %1").arg(argument);
    }
    return options;
}

QString SyncUsageText()
{
    return QStringLiteral(
        "Usage: tocksmith-sync [--settings-dir DIR] [--device PATH] [--json] [--set]\n"
        "                      [--disable-ntp]\n"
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
        "  --help              show this text\n"
        "  --version           show the version\n"
        "\n"
        "Progress and messages go to standard error. Exit status: 0 received,\n"
        "1 the session failed, 2 a usage error, 3 the clock was not set (the\n"
        "reason on standard error).\n");
}

} // namespace tocksmith
