#include "ttyopenfailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tocksmith {

namespace {

QString GroupName(gid_t gid)
{
    const group *g = ::getgrgid(gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

QString UserName(uid_t uid)
{
    const passwd *p = ::getpwuid(uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

// A member by the group database: its member list, or the user's own
// primary group.
bool UserInGroup(gid_t gid)
{
    const passwd *user = ::getpwuid(::getuid());
    if (!user)
        return false;
    if (user->pw_gid == gid)
        return true;
    const group *g = ::getgrgid(gid);
    if (!g)
        return false;
    for (char **member = g->gr_mem; member && *member; ++member) {
        if (std::strcmp(*member, user->pw_name) == 0)
            return true;
    }
    return false;
}

} // namespace

QString TtyHolder(const QString &device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QString self = QString::number(::getpid());
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        bool number = false;
        pid.toInt(&number);
        if (!number || pid == self)
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds + u'/' + fd) != target)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            const QString name =
                comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
            return name.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                  : QStringLiteral("%1, process %2").arg(name, pid);
        }
    }
    return {};
}

PortOpenFailure TtyOpenFailure(const QString &device, int error)
{
    PortOpenFailure failure;
    failure.device = device;
    failure.systemError = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: failure.cause = PortOpenFailure::Cause::NoDevice; break;
    case ENOTTY: failure.cause = PortOpenFailure::Cause::NotSerial; break;
    case EACCES:
    case EPERM: failure.cause = PortOpenFailure::Cause::NoPermission; break;
    case EBUSY:
    case EWOULDBLOCK: failure.cause = PortOpenFailure::Cause::InUse; break;
    default: failure.cause = PortOpenFailure::Cause::Other; break;
    }
    if (error == EWOULDBLOCK)
        failure.systemError = QString::fromLocal8Bit(std::strerror(EBUSY));

    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) == 0) {
        failure.owner = UserName(info.st_uid);
        failure.group = GroupName(info.st_gid);
        failure.groupMayOpen = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        failure.memberOfGroup = UserInGroup(info.st_gid);
    }
    if (failure.cause == PortOpenFailure::Cause::InUse)
        failure.holder = TtyHolder(device);
    return failure;
}

} // namespace tocksmith
