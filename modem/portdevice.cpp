#include "portdevice.h"

#include <QDir>
#include <QFileInfo>

namespace tocksmith {

QString PortDevice(int n, const QString &settingsDir)
{
    if (n < 1 || n > 9)
        return {};
#ifdef Q_OS_WIN
    Q_UNUSED(settingsDir);
    return QStringLiteral("COM%1").arg(n);
#else
    if (!settingsDir.isEmpty()) {
        const QString link = QDir(settingsDir).filePath(QStringLiteral("COM%1").arg(n));
        const QFileInfo info(link);
        if (info.exists() || info.isSymLink())
            return link;
    }
    static const char *const fixed[] = {
        "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",   "/dev/ttyACM0",
        "/dev/ttyACM1", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2",
    };
    return QString::fromLatin1(fixed[n - 1]);
#endif
}

} // namespace tocksmith

namespace tocksmith {

QString PortDevices::deviceFor(int n) const
{
    if (!m_deviceOverride.isEmpty())
        return n == 1 ? m_deviceOverride : QString();
    return PortDevice(n, m_settingsDir);
}

QString PortDevices::openTarget(int n) const
{
    const QString device = deviceFor(n);
    if (device.isEmpty())
        return {};
    const QFileInfo info(device);
    return info.isSymLink() ? info.canonicalFilePath() : device;
}

QStringList PortDevices::presentDevices() const
{
    QStringList present;
    // The ports of the computer, not of a device named for one run.
    for (int n = 1; n <= 9; ++n) {
        const QString device = PortDevice(n, m_settingsDir);
        if (device.isEmpty() || !QFileInfo::exists(device))
            continue;
        const QFileInfo info(device);
        const QString target = info.isSymLink() ? info.canonicalFilePath() : device;
        present << (target == device ? QStringLiteral("COM%1 %2").arg(n).arg(device)
                                     : QStringLiteral("COM%1 %2 (%3)").arg(n).arg(device, target));
    }
    return present;
}

} // namespace tocksmith
