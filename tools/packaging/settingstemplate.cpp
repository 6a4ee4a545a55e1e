// Build tool: writes the built-in settings as a TOCKSET.TKT template, the
// file a new installation ships. Made from the program's own defaults, so the
// template can never drift from them. Usage: tocksmith-settings-template OUT
#include "records.h"
#include "settingsfile.h"

#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    tocksmith::ModemSettings modem;
    tocksmith::SetModemDefaults(modem);
    tocksmith::TimeSettings time;
    tocksmith::SetTimeDefaults(time);
    QFile out(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = tocksmith::SettingsFileBytes(modem, time);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
