#include "decode.h"

#include "datetext.h"

namespace tocksmith {

DecodedTime DecodeLineTime(const LineTime &time, const TimeSettings &settings)
{
    const QDateTime utc = ToQDateTime(time.utc);
    return DecodedTime{SettingsLocalTime(utc, settings), QDateTime(utc.date(), utc.time(), Qt::UTC)};
}

QDateTime SettingsLocalTime(const QDateTime &utc, const TimeSettings &settings)
{
    QDateTime local = JoinDateAndTime(utc.date(), utc.time());
    local = local.addSecs(qint64(settings.zoneOffset) * 3600);
    if (settings.daylightSaving == 1)
        local = local.addSecs(3600);
    return local;
}

} // namespace tocksmith
