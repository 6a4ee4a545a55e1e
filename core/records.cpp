#include "records.h"

namespace tocksmith {

void SetModemDefaults(ModemSettings &m)
{
    m.toneDialling = True;
    m.toneDiallingDefault = True;
    m.modemValue1 = 1;
    m.modemValue1Default = 1;
    m.modemValue2 = 0;
    m.modemValue2Default = 0;
    m.modemValue3 = 1;
    m.modemValue3Default = 1;
    m.comPort = 0;
    m.comPortDefault = 0;
    m.modemValue4 = 60;
    m.modemValue4Default = 60;
    m.initString = QStringLiteral("AT&F2L0");
    m.initStringDefault = QStringLiteral("AT&F2L0");
    m.hangupString = QStringLiteral("~~~+++~~~ATH");
    m.hangupStringDefault = QStringLiteral("~~~+++~~~ATH");
    m.portSettings = QStringLiteral("9600,n,8,1");
    m.portSettingsDefault = QStringLiteral("9600,n,8,1");
}

void SetTimeDefaults(TimeSettings &t)
{
    t.zoneOffset = -5;
    t.zoneOffsetDefault = -5;
    t.daylightSaving = 0;
    t.daylightSavingDefault = 0;
    t.useUsno = False;
    t.useUsnoDefault = False;
    t.phoneNumber = QStringLiteral("1-303-494-4774");
    t.phoneNumberDefault = QStringLiteral("1-303-494-4774");
    t.nistPhoneNumber = QStringLiteral("1-303-494-4774");
    t.usnoPhoneNumber = QStringLiteral("1-202-653-0351");
    t.service.clear();
}

} // namespace tocksmith
