// What the options dialog's Time and Modem pages show, as plain values. The
// dialog fills its controls from one and reads one back on OK; the rules of
// which record field goes where, which defaults are shown and what OK keeps
// live here, away from the widgets, so that they can be tested on their own.
#pragma once

#include "records.h"

#include <QString>
#include <QStringList>

namespace tocksmith {

// The time-zone entries in list order; entry i stands for offset i - 12.
const QStringList &ZoneEntries();
// The entry for a zone offset; kNoZoneEntry for one the list does not hold.
inline constexpr int kNoZoneEntry = -1;
int ZoneEntryIndex(int zoneOffset);

// The Modem page's calibration box, naming the services that measure the
// line's delay from the echoed markers: "Calibrate line delay (NIST, TF.583)".
QString CalibrationCheckText();

// The port options: 0 Auto, 1-4 Com1-Com4.
inline constexpr int kAutoPort = 0;
inline constexpr int kLastPortOption = 4;
inline constexpr int kNoPortOption = -1;

struct OptionValues {
    int zoneEntry = kNoZoneEntry; // kNoZoneEntry: no entry shows, and OK keeps the offset
    bool daylightSaving = false;
    bool useUsno = false; // the USNO option, else NIST
    // The key of a service the settings file's line cannot name, chosen in
    // its place (the TF.583 option); empty: useUsno decides.
    QString service;
    QString phoneNumber;
    bool toneDialling = false; // the Tone option, else Pulse
    QString initString;
    QString hangupString;
    QString portSettings;
    int portOption = kNoPortOption; // kNoPortOption: none selected, and OK keeps the port

    bool operator==(const OptionValues &) const = default;
};

// The records as the dialog shows them when it opens.
OptionValues CurrentOptionValues(const ModemSettings &modem, const TimeSettings &time);
// The built-in values the Defaults button shows; the phone number is the
// default service's own.
OptionValues DefaultOptionValues(const ModemSettings &modem, const TimeSettings &time);
// What OK writes: the values into the records, and the modem's fixed values
// back to their built-in ones.
void StoreOptionValues(const OptionValues &values, ModemSettings &modem, TimeSettings &time);

} // namespace tocksmith
