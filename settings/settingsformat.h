// The settings file's 28 lines and the two records they hold: the format
// alone, from bytes to records and back, with no file or folder in sight, so
// that the reader's rules (and the fuzzer) can work on bytes.
//
// One value a line, CR LF ended, one byte per character, in the field order of
// the two records. There is no header or checksum, so the reader is the only
// guard: it stops after line 28, bounds every line it reads, and reports
// anything it cannot convert as a failed read.
#pragma once

#include "records.h"

#include <QByteArray>

namespace tocksmith {

inline constexpr int kSettingsLineCount = 28;

// Longest line the reader accepts, in bytes; a longer one makes the read fail.
inline constexpr qsizetype kMaxSettingsLineLength = 65536;

// Reads the records from data in file order, storing each value as soon as it
// is read, so that on failure the fields before it keep their new values.
// truncated: data stops before the end of the file. True when all 28 lines
// were read.
bool ReadSettingsBytes(QByteArray data, bool truncated, ModemSettings &m, TimeSettings &t);

// The records as the file holds them, byte for byte.
QByteArray SettingsFileBytes(const ModemSettings &modem, const TimeSettings &time);

} // namespace tocksmith
