// Which time service a call uses, and how a choice of one is kept.
//
// The settings file's NIST/USNO line names the service, unless the
// preferences (TimeSettings::service) name one by its key; a service that
// line cannot name is chosen that way only, so the file keeps its 28 lines
// and an older version still reads its line as it always did. A key this
// version does not know is kept as written and leaves the choice to the line.
#pragma once

#include "records.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tocksmith {

struct TimeService;

// The service of that key (any case), or nullptr.
const TimeService *ServiceNamed(QStringView key);
// The keys, as a usage text lists them: "nist, usno or tf583", or as an
// option's synopsis does, with a separator between each: "nist|usno|tf583".
QString ServiceKeysText();
QString ServiceKeysText(QStringView separator);
// The service that the file's line (USNO or not) and a preference's key
// choose together.
const TimeService &ServiceChosen(bool useUsno, QStringView key);
// The service the settings choose.
const TimeService &ServiceFor(const TimeSettings &settings);
// Makes the line and the key choose `service`; they stay as they are when
// they already do, so that an unchanged choice keeps its file line and an
// unknown key.
void ChooseService(const TimeService &service, bool &useUsno, QString &key);
// The number to dial for a service chosen in place of the settings' one.
QString ServiceNumber(const TimeSettings &settings, const TimeService &service);

// The numbers a round tries for `service`, in order: its number as above
// (the settings' own when the settings choose it), then its further numbers.
QStringList ServiceNumbers(const TimeSettings &settings, const TimeService &service);
// The round of the service the settings choose.
QStringList NumbersToDial(const TimeSettings &settings);

} // namespace tocksmith
