#include "portreason.h"

namespace tocksmith {

namespace {

using Cause = PortOpenFailure::Cause;

QString Where(const QString &device, int port)
{
    const QString name = QStringLiteral("COM%1").arg(port);
    return device.isEmpty() || device == name ? name : QStringLiteral("%1 (%2)").arg(device, name);
}

// "Permission denied", as the system says it, without a full stop of its own.
QString SystemWords(const PortOpenFailure &failure, const char *fallback)
{
    QString words = failure.systemError.isEmpty() ? QLatin1String(fallback) : failure.systemError;
    while (words.endsWith(u'.'))
        words.chop(1);
    return words;
}

QString PermissionRemedy(const PortOpenFailure &failure)
{
    const bool groupOpens =
        failure.groupMayOpen && !failure.group.isEmpty() && failure.group != QLatin1String("root");
    if (groupOpens && failure.memberOfGroup)
        return QStringLiteral(" You are in the group %1 that may open it, but this login is not yet: log out "
                              "and in again.")
            .arg(failure.group);
    if (groupOpens)
        return QStringLiteral(" Members of the group %1 may open it: run sudo adduser $USER %1, then log "
                              "out and in again.")
            .arg(failure.group);
    if (!failure.owner.isEmpty())
        return QStringLiteral(" Only its owner, %1, may open it.").arg(failure.owner);
    return {};
}

} // namespace

QString PortOpenReason(const PortOpenFailure &failure, int port)
{
    const QString where = Where(failure.device, port);
    switch (failure.cause) {
    case Cause::None: return {};
    case Cause::NoDevice: return QStringLiteral("%1: %2.").arg(where, SystemWords(failure, "No such device"));
    case Cause::NotSerial: return QStringLiteral("%1 is not a serial port.").arg(where);
    case Cause::NoPermission:
        return QStringLiteral("%1: %2.").arg(where, SystemWords(failure, "Permission denied"))
            + PermissionRemedy(failure);
    case Cause::InUse:
        return failure.holder.isEmpty()
            ? QStringLiteral("%1 is in use by another program.").arg(where)
            : QStringLiteral("%1 is in use by another program (%2).").arg(where, failure.holder);
    case Cause::Other: return QStringLiteral("%1: %2.").arg(where, SystemWords(failure, "cannot be opened"));
    }
    return {};
}

QString NoModemReason(const QList<PortProbe> &probes, const QStringList &present)
{
    QStringList found;
    QStringList absent;
    bool opened = false;
    for (const PortProbe &probe : probes) {
        if (probe.answered)
            return {};
        if (probe.failure.cause == Cause::None) {
            opened = true;
            found << QStringLiteral("%1 opened, but no modem answered \"AT\" there.")
                         .arg(Where(probe.device, probe.port));
        } else if (probe.failure.cause == Cause::NoDevice) {
            // A number that stands for no device at all is no news.
            if (!probe.failure.device.isEmpty())
                absent << probe.failure.device;
        } else {
            found << PortOpenReason(probe.failure, probe.port);
        }
    }
    if (probes.isEmpty())
        return {};
    if (found.isEmpty() && !absent.isEmpty())
        found << QStringLiteral("No such device: %1.").arg(absent.join(QStringLiteral(", ")));
    if (!opened) {
        found << (present.isEmpty() ? QStringLiteral("This computer shows no serial port.")
                                    : QStringLiteral("Serial ports on this computer: %1.")
                                          .arg(present.join(QStringLiteral(", "))));
    } else {
        found << QStringLiteral("Check that the modem is switched on and its cable plugged in.");
    }
    return found.join(u' ');
}

} // namespace tocksmith
