// Which system device a port number 1-9 stands for.
//
// On Linux, COMn is the device link named "COMn" in the settings folder when
// there is one (so the user, or the modem simulator, can put any device behind
// any number); otherwise COM1-COM4 are /dev/ttyS0-3 and COM5-COM9 are
// /dev/ttyACM0, /dev/ttyACM1, /dev/ttyUSB0, /dev/ttyUSB1, /dev/ttyUSB2, where
// USB modems appear. On Windows COMn is COMn.
#pragma once

#include <QString>
#include <QStringList>

namespace tocksmith {

// The device path (or, on Windows, the port name) for port n; empty when n is
// not 1-9.
QString PortDevice(int n, const QString &settingsDir);

// The map one port adapter uses: PortDevice() with its settings folder, or a
// single device given on the command line.
class PortDevices {
public:
    // Folder that may hold COMn device links.
    void setSettingsDir(const QString &dir) { m_settingsDir = dir; }
    // Port 1 is this device and no other number opens (empty: the normal map).
    void setDeviceOverride(const QString &path) { m_deviceOverride = path; }
    // The device port n stands for now; empty when it has none.
    QString deviceFor(int n) const;
    // What to open for port n: the device itself rather than a link to it,
    // so that a lock on it is the same whichever name reached it. Empty when
    // there is none.
    QString openTarget(int n) const;
    // The ports of this computer's map whose devices exist, "COM1
    // /dev/ttyS0" each (a link: its name and where it leads); a device
    // override does not change them.
    QStringList presentDevices() const;

private:
    QString m_settingsDir;
    QString m_deviceOverride;
};

} // namespace tocksmith
