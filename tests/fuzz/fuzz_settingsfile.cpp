// The settings-file reader on arbitrary file contents. Beyond not crashing,
// a file that reads must survive the round trip: the records written back
// read again to the very same records, and writing those gives the same
// bytes, so a save never changes what the user had.
#include "fuzzentry.h"

#include "records.h"
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace tocksmith;

namespace {

void Check(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "settings rule broken: %s\n", what);
    std::abort();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    Check(dir.isValid(), "no temporary folder");

    const QString primary = SettingsPath(dir.path(), QString::fromLatin1(kPrimarySettingsName));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!WriteFile(primary, bytes))
        return 0;

    ModemSettings modem;
    TimeSettings time;
    SetModemDefaults(modem);
    SetTimeDefaults(time);
    if (!LoadSettings(dir.path(), modem, time))
        return 0;
    Check(!bytes.isEmpty(), "an empty file read as settings");

    const QByteArray written = SettingsFileBytes(modem, time);
    Check(written.count("\r\n") == 28, "the written file has not 28 lines");

    SaveSettings(dir.path(), modem, time);
    QFile saved(primary);
    Check(saved.open(QIODevice::ReadOnly) && saved.readAll() == written, "the saved file is not the records");

    ModemSettings modemAgain;
    TimeSettings timeAgain;
    Check(LoadSettings(dir.path(), modemAgain, timeAgain), "a saved file does not read back");
    Check(modemAgain == modem, "modem settings changed on the round trip");
    Check(SettingsFileBytes(modemAgain, timeAgain) == written, "time settings changed on the round trip");
    return 0;
}
