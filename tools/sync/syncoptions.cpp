#include "syncoptions.h"

#include "dialnumber.h"
#include "servicechoice.h"
#include "timeservice.h"

#include <cmath>

namespace tocksmith {

namespace {

// More would keep a daily run dialling into the next day's.
constexpr int kMostRetries = 100;
// chronyd gives up on a source whose root distance passes 3 s by default.
constexpr double kMostMaxDistance = 3.0;
constexpr int kMostDaysBetweenCalls = 3650;
// A reference id is up to four characters, as chrony.conf's refid takes it.
constexpr int kMostRefidLength = 4;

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

// An integer option from `least` to `most`.
void TakeInt(const QStringList &arguments, int &i, const QString &name, int least, int most, int &number,
             QString &error)
{
    QString value;
    if (!TakeValue(arguments, i, name, value, error))
        return;
    bool ok = false;
    number = value.toInt(&ok);
    if (!ok || number < least || number > most)
        error = QStringLiteral("option %1 needs a number from %2 to %3").arg(name).arg(least).arg(most);
}

bool PrintableAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() <= u' ' || c.unicode() > u'~')
            return false;
    }
    return true;
}

// The sinks' options, joined: "--chrony-sock or --ntp-shm".
QString SinkOptionsText(QStringView separator)
{
    QStringList names;
    for (const SinkKind &kind : SinkKinds())
        names << SinkOption(kind);
    return names.join(separator);
}

// A sink's option and its value, as its row reads it; the same sink twice
// is a mistake, not two feeds.
void TakeSink(const QStringList &arguments, int &i, const SinkKind &kind, SyncOptions &options)
{
    const QString name = SinkOption(kind);
    QString value;
    if (!TakeValue(arguments, i, name, value, options.error))
        return;
    if (kind.readValue) {
        const std::optional<QString> read = kind.readValue(value);
        if (!read) {
            options.error = QStringLiteral("option %1 needs %2").arg(name, QLatin1String(kind.valueNeeds));
            return;
        }
        value = *read;
    }
    const SinkRequest request{&kind, value};
    if (options.sinks.contains(request))
        options.error = QStringLiteral("option %1 %2 is given twice").arg(name, value);
    else
        options.sinks << request;
}

// An option's lines in the usage: the option, and its description beside
// it from the 23rd column, or below it when the option is too long for that.
QString OptionHelp(const QString &option, const QString &help)
{
    constexpr qsizetype kDescriptionColumn = 22;
    const QString indent(kDescriptionColumn, u' ');
    QString lines = QStringLiteral("  ") + option;
    lines = lines.size() < kDescriptionColumn - 1 ? lines.leftJustified(kDescriptionColumn)
                                                  : lines + u'\n' + indent;
    return lines + QString(help).replace(u'\n', u'\n' + indent) + u'\n';
}

// What the options say together that none says alone.
QString CombinationError(const SyncOptions &options, bool chronyQueryOption)
{
    const QString setOption = options.disableNtp ? QStringLiteral("--disable-ntp") : QStringLiteral("--set");
    if (options.set && !options.sinks.isEmpty()) {
        const SinkKind &fed = *options.sinks.first().kind;
        return QStringLiteral("%1 and %2 exclude each other: %3 sets the clock")
            .arg(setOption, SinkOption(fed), QLatin1String(fed.clockKeeper));
    }
    if (options.csv && !options.history)
        return QStringLiteral("--csv goes with --history");
    if (options.csv && options.json)
        return QStringLiteral("--json and --csv exclude each other");
    if (options.history && options.ifPredictedErrorAbove)
        return QStringLiteral("--if-predicted-error-above goes with a call, not with --history");
    if (options.history && !options.metricsFile.isEmpty())
        return QStringLiteral("--metrics-file goes with a call, not with --history");
    if (options.samples != 0 && options.sinks.isEmpty())
        return QStringLiteral("option --samples goes with %1").arg(SinkOptionsText(u" or "));
    if (chronyQueryOption && !options.ifUnsynchronised)
        return QStringLiteral("--max-distance, --refid, --chronyc-host and --at-least-every "
                              "need --if-unsynchronised");
    return {};
}

} // namespace

SyncOptions ParseSyncOptions(const QStringList &arguments)
{
    SyncOptions options;
    bool chronyQueryOption = false;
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
        else if (argument == QLatin1String("--csv"))
            options.csv = true;
        else if (Is(argument, QStringLiteral("--metrics-file")))
            TakeValue(arguments, i, QStringLiteral("--metrics-file"), options.metricsFile, options.error);
        else if (const SinkKind *kind = SinkKindOfOption(argument))
            TakeSink(arguments, i, *kind, options);
        else if (Is(argument, QStringLiteral("--number"))) {
            QString number;
            if (TakeValue(arguments, i, QStringLiteral("--number"), number, options.error)) {
                if (const qsizetype bad = FirstNonDialCharacter(number); bad >= 0)
                    options.error = QStringLiteral("option --number holds %1, which a modem cannot dial; a "
                                                   "number holds only %2")
                                        .arg(ShownCharacter(number.at(bad)), DialCharactersText());
                else if (!HoldsADigit(number))
                    options.error = QStringLiteral("option --number holds no digit to dial");
                options.numbers << number;
            }
        } else if (Is(argument, QStringLiteral("--service"))) {
            if (TakeValue(arguments, i, QStringLiteral("--service"), options.service, options.error)
                && !ServiceNamed(options.service))
                options.error = QStringLiteral("option --service needs %1").arg(ServiceKeysText());
        } else if (Is(argument, QStringLiteral("--samples")))
            TakeInt(arguments, i, QStringLiteral("--samples"), 1, kMostSamplesPerCall, options.samples,
                    options.error);
        else if (Is(argument, QStringLiteral("--retry")))
            TakeInt(arguments, i, QStringLiteral("--retry"), 0, kMostRetries, options.retries, options.error);
        else if (Is(argument, QStringLiteral("--state-dir")))
            TakeValue(arguments, i, QStringLiteral("--state-dir"), options.stateDir, options.error);
        else if (argument == QLatin1String("--if-unsynchronised"))
            options.ifUnsynchronised = true;
        else if (Is(argument, QStringLiteral("--max-distance"))) {
            chronyQueryOption = true;
            QString value;
            if (TakeValue(arguments, i, QStringLiteral("--max-distance"), value, options.error)) {
                bool ok = false;
                options.maxDistance = value.toDouble(&ok);
                if (!ok || !(options.maxDistance > 0) || options.maxDistance > kMostMaxDistance)
                    options.error = QStringLiteral("option --max-distance needs seconds above 0, at most %1")
                                        .arg(kMostMaxDistance);
            }
        } else if (Is(argument, QStringLiteral("--refid"))) {
            chronyQueryOption = true;
            if (TakeValue(arguments, i, QStringLiteral("--refid"), options.refid, options.error)
                && (options.refid.size() > kMostRefidLength || !PrintableAscii(options.refid)))
                options.error =
                    QStringLiteral("option --refid needs 1 to %1 ASCII characters, as in chrony.conf")
                        .arg(kMostRefidLength);
        } else if (Is(argument, QStringLiteral("--chronyc-host"))) {
            chronyQueryOption = true;
            TakeValue(arguments, i, QStringLiteral("--chronyc-host"), options.chronycHost, options.error);
        } else if (Is(argument, QStringLiteral("--if-predicted-error-above"))) {
            QString value;
            if (TakeValue(arguments, i, QStringLiteral("--if-predicted-error-above"), value, options.error)) {
                bool ok = false;
                const double seconds = value.toDouble(&ok);
                if (!ok || !(seconds > 0) || seconds > kMostPredictedErrorSeconds)
                    options.error = QStringLiteral("option --if-predicted-error-above needs seconds above 0, "
                                                   "at most %1")
                                        .arg(kMostPredictedErrorSeconds);
                options.ifPredictedErrorAbove = seconds;
            }
        } else if (Is(argument, QStringLiteral("--step-clock"))) {
            QString value;
            if (TakeValue(arguments, i, QStringLiteral("--step-clock"), value, options.error)) {
                bool ok = false;
                const double seconds = value.toDouble(&ok);
                if (!ok || !std::isfinite(seconds) || std::abs(seconds) > kMostClockStepSeconds)
                    options.error =
                        QStringLiteral("option --step-clock needs seconds, such as -0.25 or 3600, "
                                       "at most a century either way");
                options.stepClock = seconds;
            }
        } else if (Is(argument, QStringLiteral("--at-least-every"))) {
            chronyQueryOption = true;
            TakeInt(arguments, i, QStringLiteral("--at-least-every"), 1, kMostDaysBetweenCalls,
                    options.atLeastEveryDays, options.error);
        } else if (argument.startsWith(u'-'))
            options.error = QStringLiteral("unknown option %1").arg(argument);
        else
            options.error = QStringLiteral("unexpected argument %1").arg(argument);
    }
    // Its value is one argument, or two with the option's name.
    const bool stepAlone =
        arguments.size() == 1 || (arguments.size() == 2 && arguments[0] == QLatin1String("--step-clock"));
    if (options.error.isEmpty() && options.stepClock && !stepAlone)
        options.error = QStringLiteral("--step-clock goes alone");
    if (options.error.isEmpty())
        options.error = CombinationError(options, chronyQueryOption);
    return options;
}

QString SyncUsageText()
{
    // The sinks' part, from their table: the options, and a description each.
    QStringList feeds;
    QString feedOptions;
    for (const SinkKind &kind : SinkKinds()) {
        const QString option = SinkOption(kind) + u' ' + QLatin1String(kind.valueName);
        feeds << option;
        feedOptions += OptionHelp(option, QLatin1String(kind.help));
    }
    // %1: the keys of the table of services.
    const QString text =
        QStringLiteral(
            "Usage: tocksmith-sync [--settings-dir DIR] [--state-dir DIR] [--device PATH]\n"
            "                      [--json] [--set | --disable-ntp | FEED...] [--samples N]\n"
            "                      [--retry N] [--number NUMBER]...\n"
            "                      [--service %1] [--metrics-file PATH]\n"
            "                      [--if-unsynchronised [--max-distance SECONDS]\n"
            "                      [--refid ID] [--chronyc-host HOST] [--at-least-every DAYS]]\n"
            "                      [--if-predicted-error-above SECONDS]\n"
            "       tocksmith-sync [--settings-dir DIR] [--state-dir DIR] --history [--json | --csv]\n"
            "       tocksmith-sync --step-clock SECONDS\n"
            "where FEED is ")
        + feeds.join(QStringLiteral(" or "))
        + QStringLiteral("\n"
                         "\n"
                         "Dials the time service named in the settings (NIST, USNO or TF.583), reads\n"
                         "its time code and prints the received local date and time, its zone and\n"
                         "the clock's offset. The clock is set only with --set. A FEED hands each\n"
                         "sample of the call to a time daemon instead, which sets the clock; feeds\n"
                         "go together, of one kind or of several (two units of shared memory beside\n"
                         "chronyd's socket, say), and each takes every sample.\n"
                         "\n"
                         "  --settings-dir DIR  folder of the settings files (TOCKSET.TKD) and of\n"
                         "                      COMn device links; default: the window program's\n"
                         "  --state-dir DIR     folder of calls.log; default: $STATE_DIRECTORY when\n"
                         "                      systemd sets it, else the settings folder\n"
                         "  --device PATH       look for the modem on this serial device only\n"
                         "  --json              print the result as one JSON object (with --history:\n"
                         "                      the record, the drift and the last good call)\n"
                         "  --set               then set the system clock from the received time,\n"
                         "                      as the window program's Update does\n"
                         "  --disable-ntp       --set, and when automatic time synchronisation is on,\n"
                         "                      turn it off first (else the clock is not set)\n")
        + feedOptions
        + QStringLiteral("  --samples N         with a FEED, stay on the line until N seconds in a row\n"
                         "                      went to the daemons (default 7: at least four in one\n"
                         "                      poll interval of 4 s or more)\n"
                         "  --retry N           after a busy line, no answer, no dial tone or a\n"
                         "                      garbled line, dial again up to N times, waiting\n"
                         "                      30 s, 2 min, then 10 min before each try (each try\n"
                         "                      a round of the service's numbers)\n"
                         "  --number NUMBER     dial NUMBER for this run instead of the settings'\n"
                         "                      (digits, spaces and - , W P T * # @ ! ( ) +, at least\n"
                         "                      one digit); given more than once, each is tried in\n"
                         "                      turn, at once, while the one before is busy,\n"
                         "                      unanswered or without dial tone (--retry waits\n"
                         "                      between such rounds)\n"
                         "  --service %1\n"
                         "                      call this time service for this run instead of the\n"
                         "                      settings' (NIST, USNO, or the European TF.583 code\n"
                         "                      of PTB and others), at its number unless the settings\n"
                         "                      choose it too or --number is given\n"
                         "  --metrics-file PATH\n"
                         "                      after each call or skipped run, write how the calls\n"
                         "                      go to PATH in the Prometheus text format, for\n"
                         "                      node_exporter's textfile collector (name it *.prom)\n"
                         "  --if-unsynchronised call only when chronyd is not synchronised to a source\n"
                         "                      other than this program's reference clock; else\n"
                         "                      record the skipped call and exit 0\n"
                         "  --max-distance SECONDS\n"
                         "                      the root distance up to which chronyd counts as\n"
                         "                      synchronised (default 0.1)\n"
                         "  --refid ID          the refid of this program's reference clock in\n"
                         "                      chrony.conf (default ACTS)\n"
                         "  --chronyc-host HOST where chronyc finds chronyd (its -h option)\n"
                         "  --at-least-every DAYS\n"
                         "                      call anyway when the last good call is DAYS days old\n"
                         "  --if-predicted-error-above SECONDS\n"
                         "                      call only when the clock has probably drifted past\n"
                         "                      SECONDS since the last call (the offset predicted\n"
                         "                      from calls.log's drift and stability, with its 95 %\n"
                         "                      bound); else record the skipped call and exit 0.\n"
                         "                      Until the record can tell, it calls\n"
                         "  --history           print the last 20 calls from calls.log, the clock's\n"
                         "                      drift and the last good call\n"
                         "  --csv               with --history: print every call as CSV\n"
                         "  --step-clock SECONDS\n"
                         "                      move the system clock by SECONDS (negative: back) and\n"
                         "                      make no call; the window program has this done with\n"
                         "                      administrator rights on Windows when it lacks them\n"
                         "  --help              show this text\n"
                         "  --version           show the version\n"
                         "\n"
                         "Progress and messages go to standard error. Exit status: 0 received (or\n"
                         "no call needed, or the clock stepped), 1 the session failed, 2 a usage\n"
                         "error, 3 the clock was not set or a FEED could not be opened or did not\n"
                         "take the samples (the reason on standard error). Each call is recorded\n"
                         "in calls.log in the state folder.\n");
    return text.arg(ServiceKeysText(u"|"));
}

} // namespace tocksmith
