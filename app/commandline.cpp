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
                          "Sets the computer's clock from a telephone time service: dials NIST or\n"
                          "USNO with a Hayes AT modem, shows the received time beside the system\n"
                          "time, and sets the clock on Update.\n"
                          "\n"
                          "  --history  show only the history window: the offset each call found,\n"
                          "             the clock's drift and the last good call\n"
                          "  --help     show this text\n"
                          "  --version  show the version\n"
                          "\n"
                          "Help and notes: %1\n")
        .arg(readmePath);
}

std::optional<int> AnswerInformationOptions(int &argc, char *argv[])
{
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
