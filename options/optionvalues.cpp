#include "optionvalues.h"

#include "timeservice.h"

namespace tocksmith {

namespace {

// Entry 0 stands for this offset.
constexpr int kFirstZoneOffset = -12;

int PortOptionFor(int comPort)
{
    return comPort >= kAutoPort && comPort <= kLastPortOption ? comPort : kNoPortOption;
}

} // namespace

const QStringList &ZoneEntries()
{
    static const QStringList entries{
        QStringLiteral("Greenwich  -12"), QStringLiteral("Nome"),           QStringLiteral("Alaska/Hawaii"),
        QStringLiteral("Yukon"),          QStringLiteral("Pacific"),        QStringLiteral("Mountain"),
        QStringLiteral("Central"),        QStringLiteral("Eastern"),        QStringLiteral("Atlantic"),
        QStringLiteral("Greenwich   -3"), QStringLiteral("Greenwich   -2"), QStringLiteral("Greenwich   -1"),
        QStringLiteral("Greenwich    0"), QStringLiteral("Greenwich  +1"),  QStringLiteral("Greenwich  +2"),
        QStringLiteral("Greenwich  +3"),  QStringLiteral("Greenwich  +4"),  QStringLiteral("Greenwich  +5"),
        QStringLiteral("Greenwich  +6"),  QStringLiteral("Greenwich  +7"),  QStringLiteral("Greenwich  +8"),
        QStringLiteral("Greenwich  +9"),  QStringLiteral("Greenwich  +10"), QStringLiteral("Greenwich  +11"),
    };
    return entries;
}

int ZoneEntryIndex(int zoneOffset)
{
    const int index = zoneOffset - kFirstZoneOffset;
    return index >= 0 && index < ZoneEntries().size() ? index : kNoZoneEntry;
}

OptionValues CurrentOptionValues(const ModemSettings &modem, const TimeSettings &time)
{
    OptionValues values;
    values.zoneEntry = ZoneEntryIndex(time.zoneOffset);
    // Only exactly 1 is a ticked box; OK then writes 0 for anything else.
    values.daylightSaving = time.daylightSaving == 1;
    values.useUsno = time.useUsno == True;
    values.service = time.service;
    values.phoneNumber = time.phoneNumber;
    values.toneDialling = modem.toneDialling == True;
    values.initString = modem.initString;
    values.hangupString = modem.hangupString;
    values.portSettings = modem.portSettings;
    values.portOption = PortOptionFor(modem.comPort);
    return values;
}

OptionValues DefaultOptionValues(const ModemSettings &modem, const TimeSettings &time)
{
    OptionValues values;
    values.zoneEntry = ZoneEntryIndex(time.zoneOffsetDefault);
    values.daylightSaving = time.daylightSavingDefault == 1;
    values.useUsno = time.useUsnoDefault == True;
    values.phoneNumber = values.useUsno ? time.usnoPhoneNumber : time.nistPhoneNumber;
    values.toneDialling = modem.toneDiallingDefault == True;
    values.initString = modem.initStringDefault;
    values.hangupString = modem.hangupStringDefault;
    values.portSettings = modem.portSettingsDefault;
    values.portOption = PortOptionFor(modem.comPortDefault);
    return values;
}

void StoreOptionValues(const OptionValues &values, ModemSettings &modem, TimeSettings &time)
{
    if (values.zoneEntry != kNoZoneEntry)
        time.zoneOffset = qint16(values.zoneEntry + kFirstZoneOffset);
    time.daylightSaving = values.daylightSaving ? 1 : 0;
    time.useUsno = values.useUsno ? True : False;
    time.service = values.service;
    time.phoneNumber = values.phoneNumber;
    modem.toneDialling = values.toneDialling ? True : False;
    modem.modemValue1 = modem.modemValue1Default;
    modem.modemValue2 = modem.modemValue2Default;
    modem.modemValue3 = modem.modemValue3Default;
    modem.initString = values.initString;
    modem.hangupString = values.hangupString;
    modem.modemValue4 = modem.modemValue4Default;
    modem.portSettings = values.portSettings;
    if (values.portOption != kNoPortOption)
        modem.comPort = qint16(values.portOption);
}

QString CalibrationCheckText()
{
    QStringList names;
    for (const TimeService &service : TimeServices()) {
        if (service.calibration == Calibration::EchoMarker)
            names << QString::fromLatin1(service.name);
    }
    return QStringLiteral("Calibrate line delay (%1)").arg(names.join(QStringLiteral(", ")));
}

} // namespace tocksmith
