// The user's settings, held as two records with a current and a default value
// for most fields. The field order is also the order of lines 1-28 of the
// settings file, so it must not change. Booleans are 16-bit values with
// True = -1 and False = 0, because the file and several tests compare against
// exactly -1.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tocksmith {

using VbBool = qint16;
inline constexpr VbBool True = -1;
inline constexpr VbBool False = 0;

struct ModemSettings {
    VbBool toneDialling = False;
    VbBool toneDiallingDefault = False;
    qint16 modemValue1 = 0;
    qint16 modemValue1Default = 0;
    qint16 modemValue2 = 0;
    qint16 modemValue2Default = 0;
    qint16 modemValue3 = 0;
    qint16 modemValue3Default = 0;
    qint16 comPort = 0;
    qint16 comPortDefault = 0;
    qint16 modemValue4 = 0;
    qint16 modemValue4Default = 0;
    QString initString;
    QString initStringDefault;
    QString hangupString;
    QString hangupStringDefault;
    QString portSettings;
    QString portSettingsDefault;

    bool operator==(const ModemSettings &) const = default;
};

struct TimeSettings {
    qint16 zoneOffset = 0;
    qint16 zoneOffsetDefault = 0;
    qint16 daylightSaving = 0;
    qint16 daylightSavingDefault = 0;
    VbBool useUsno = False;
    VbBool useUsnoDefault = False;
    QString phoneNumber;
    QString phoneNumberDefault;
    QString nistPhoneNumber;
    QString usnoPhoneNumber;
    // Beyond the file, from the preferences: the key of the service chosen
    // in place of the one the useUsno line names; empty: that line decides.
    QString service;
    // From the preferences too: each service's numbers after its first (the
    // phone number above, or the service's own), by service key; tried in
    // turn when one is busy or unanswered.
    QMap<QString, QStringList> furtherNumbers;

    bool operator==(const TimeSettings &) const = default;
};

void SetModemDefaults(ModemSettings &modem);
void SetTimeDefaults(TimeSettings &time);

} // namespace tocksmith
