// What the tests of tocksmith-sync's unattended runs share: a simulator
// as COM1 of a fresh settings folder, the numbers it was asked to dial, and
// the record of calls.
#pragma once

#include "builtinsettings.h"
#include "callrecord.h"
#include "simprocess.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tocksmith::test {

// The program's measurement against the simulator's offset. An idle machine
// stays within 2 ms; a loaded one (a parallel build) wakes the capture late
// by up to tens of milliseconds after a marker, which makes the service's
// time look that much behind.
inline constexpr double kBusyMachineTolerance = 0.05;
// chronyd's figure against the simulator's offset as its markers reached
// the line (MarkerArrivals): its median filter over a poll's samples drops
// the seconds read late, as the program's own does.
inline constexpr double kChronydTolerance = 0.002;

// The built-in settings for the service of that key ("nist", "usno",
// "tf583"), chosen as Options → Time leaves it, with a hang-up string of
// one guard time's pause on each side of the escape (the built-in one
// pauses three times as long, and each call of these tests would wait it
// out).
inline QByteArray WriteSettings(const QString &dir, const char *service = "nist")
{
    bool chosen = false;
    const QByteArray bytes =
        WriteSettingsFile(dir + QStringLiteral("/TOCKSET.TKD"),
                          [&](ModemSettings &modem, TimeSettings &time) {
                              modem.hangupString = QStringLiteral("~+++~ATH");
                              chosen = ChooseServiceAsOptionsDo(dir, QString::fromLatin1(service), time);
                          });
    return chosen ? bytes : QByteArray();
}

inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The simulator's log lines of the numbers dialled.
inline QStringList DialsIn(const QString &log)
{
    QStringList dials;
    for (const QString &line : log.split(u'\n')) {
        if (line.contains(QLatin1String(" dial ")) && !line.contains(QLatin1String("dial failed"))
            && !line.contains(QLatin1String("dial abandoned")))
            dials << line;
    }
    return dials;
}

inline CallHistory History(const QString &dir)
{
    return CallRecord(dir).readLast(kHistoryRows);
}

// A NIST (or USNO, or TF.583) simulator as COM1 of a fresh settings folder.
class Unattended : public ::testing::Test {
protected:
    void startSim(QStringList arguments, const char *service = "nist")
    {
        ASSERT_TRUE(dir.isValid());
        settingsBytes = WriteSettings(dir.path(), service);
        ASSERT_FALSE(settingsBytes.isEmpty());
        arguments << QStringLiteral("--service") << QString::fromLatin1(service) << QStringLiteral("--log")
                  << dir.filePath(QStringLiteral("sim.log"));
        ASSERT_TRUE(sim.start(arguments, dir.filePath(QStringLiteral("COM1"))))
            << sim.errorText().toStdString();
    }

    QTemporaryDir dir;
    QByteArray settingsBytes;
    SimProcess sim;
};

} // namespace tocksmith::test
