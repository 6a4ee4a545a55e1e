#include "servicechoice.h"

#include "timeservice.h"

#include <QStringList>

namespace tocksmith {

const TimeService *ServiceNamed(QStringView key)
{
    for (const TimeService &service : TimeServices()) {
        if (key.compare(QLatin1String(service.key), Qt::CaseInsensitive) == 0)
            return &service;
    }
    return nullptr;
}

namespace {

QStringList ServiceKeys()
{
    QStringList keys;
    for (const TimeService &service : TimeServices())
        keys << QString::fromLatin1(service.key);
    return keys;
}

} // namespace

QString ServiceKeysText()
{
    QStringList keys = ServiceKeys();
    const QString last = keys.takeLast();
    return keys.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString ServiceKeysText(QStringView separator)
{
    return ServiceKeys().join(separator);
}

const TimeService &ServiceChosen(bool useUsno, QStringView key)
{
    if (const TimeService *named = ServiceNamed(key))
        return *named;
    const SourceLine line = useUsno ? SourceLine::Usno : SourceLine::Nist;
    for (const TimeService &service : TimeServices()) {
        if (service.sourceLine == line)
            return service;
    }
    return TimeServices().front();
}

const TimeService &ServiceFor(const TimeSettings &settings)
{
    return ServiceChosen(settings.useUsno == True, settings.service);
}

void ChooseService(const TimeService &service, bool &useUsno, QString &key)
{
    if (&ServiceChosen(useUsno, key) == &service)
        return;
    if (service.sourceLine == SourceLine::None) {
        key = QString::fromLatin1(service.key);
        return;
    }
    useUsno = service.sourceLine == SourceLine::Usno;
    key.clear();
}

QString ServiceNumber(const TimeSettings &settings, const TimeService &service)
{
    return service.settingsNumber ? settings.*service.settingsNumber
                                  : QString::fromLatin1(service.defaultNumber);
}

QStringList ServiceNumbers(const TimeSettings &settings, const TimeService &service)
{
    const QString first =
        &service == &ServiceFor(settings) ? settings.phoneNumber : ServiceNumber(settings, service);
    return QStringList{first} + settings.furtherNumbers.value(QString::fromLatin1(service.key));
}

QStringList NumbersToDial(const TimeSettings &settings)
{
    return ServiceNumbers(settings, ServiceFor(settings));
}

} // namespace tocksmith
