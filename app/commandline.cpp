#include "commandline.h"

#include "aboutdialog.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace tocksmith {

QString ProgramHelpText(const QString &readmePath)
{
    return QStringLiteral("Usage: tocksmith [--history | --help | --version]\n"
                          "\n"
                          "Sets the computer's clock from a telephone time service: dials NIST,\n"
                          "USNO or the European TF.583 service (PTB and others) with a Hayes AT\n"
                          "modem, shows the received time beside the system time, and sets the\n"
                          "clock on Update.\n"
                          "\n"
                          "  --history  show only the history window: the offset each call found,\n"
                          "             the clock's drift and the last good call\n"
                          "  --help     show this text\n"
                          "  --version  show the version\n"
                          "\n"
                          "Help and notes: %1\n")
        .arg(readmePath);
}

namespace {

// The options every Qt program takes (QGuiApplication, QApplication, the
// xcb platform), with one or two dashes; those of the first list take a
// value.
const char *const kQtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qmljsdebugger",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "session",
    "style",
    "stylesheet",
    "display",
    "geometry",
    "title",
    "name",
    "visual",
    "fn",
    "font",
    "bg",
    "background",
    "fg",
    "foreground",
    "btn",
    "button",
    "im",
    "inputstyle",
    "cmap",
    "ncols",
};
const char *const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// The option's name without its dashes and any "=value"; empty when it is
// no option.
QString OptionName(const QString &argument)
{
    if (!argument.startsWith(u'-') || argument == QLatin1String("-"))
        return {};
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    return name.section(u'=', 0, 0);
}

} // namespace

QString ProgramArgumentsError(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--history") || argument == QLatin1String("--help")
            || argument == QLatin1String("-h") || argument == QLatin1String("--version"))
            continue;
        const QString name = OptionName(argument);
        if (name.isEmpty())
            return QStringLiteral("unexpected argument %1").arg(argument);
        bool known = false;
        for (const char *option : kQtOptionsWithValue) {
            if (name == QLatin1String(option)) {
                known = true;
                if (!argument.contains(u'='))
                    ++i;
            }
        }
        for (const char *flag : kQtFlags)
            known = known || name == QLatin1String(flag);
        if (!known)
            return QStringLiteral("unknown option %1").arg(argument);
    }
    return {};
}

std::optional<int> AnswerInformationOptions(int &argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const QString error = ProgramArgumentsError(arguments); !error.isEmpty()) {
        std::fprintf(stderr, "tocksmith: %s\nTry 'tocksmith --help' for the options.\n", qPrintable(error));
        return 2;
    }
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        version = version || std::strcmp(argv[i], "--version") == 0;
    }
    if (!help && !version)
        return std::nullopt;
    if (version) {
        std::printf("tocksmith %s\n", TOCKSMITH_VERSION_TEXT);
        return 0;
    }
    // The program's folder is known only to an application object; a core
    // one needs no display.
    QCoreApplication core(argc, argv);
    std::fputs(ProgramHelpText(ReadmePath(QCoreApplication::applicationDirPath())).toLocal8Bit().constData(),
               stdout);
    return 0;
}

bool AsksForHistory(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--history") == 0)
            return true;
    }
    return false;
}

} // namespace tocksmith
