// Why no modem was found: the reason that follows the search's message,
// from what each port said, with the remedy for the common causes; and the
// Linux port's own account of a failed opening.
#include "contextrig.h"
#include "modemlink.h"
#include "portreason.h"
#include "posixserialport.h"
#include "ptyrig.h"
#include "ttyopenfailure.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

using Cause = PortOpenFailure::Cause;

PortOpenFailure Failure(Cause cause, const char *device, const char *error = "")
{
    PortOpenFailure failure;
    failure.cause = cause;
    failure.device = QString::fromLatin1(device);
    failure.systemError = QString::fromLatin1(error);
    return failure;
}

PortOpenFailure Denied(const char *group, bool groupMayOpen, bool member)
{
    PortOpenFailure failure = Failure(Cause::NoPermission, "/dev/ttyS0", "Permission denied");
    failure.owner = QStringLiteral("root");
    failure.group = QString::fromLatin1(group);
    failure.groupMayOpen = groupMayOpen;
    failure.memberOfGroup = member;
    return failure;
}

PortOpenFailure Held(const char *holder)
{
    PortOpenFailure failure = Failure(Cause::InUse, "/dev/ttyUSB0", "Device or resource busy");
    failure.holder = QString::fromLatin1(holder);
    return failure;
}

PortProbe Probe(int port, const PortOpenFailure &failure)
{
    return {port, failure.device, failure, false};
}

PortProbe Silent(int port, const char *device)
{
    return {port, QString::fromLatin1(device), {}, false};
}

TEST(NoModemReason, NamesTheDeviceTheSystemsWordsAndTheRemedy)
{
    const QStringList present{QStringLiteral("COM1 /dev/ttyS0")};
    // clang-format off
    const struct {
        const char *name;
        QList<PortProbe> probes;
        QString reason;
    } cases[] = {
        {"a device that is not there",
         {Probe(1, Failure(Cause::NoDevice, "/dev/ttyNOPE", "No such file or directory"))},
         "No such device: /dev/ttyNOPE. Serial ports on this computer: COM1 /dev/ttyS0."},
        {"no port at any number",
         {Probe(5, PortOpenFailure::Absent("/dev/ttyACM0")), Probe(6, PortOpenFailure::Absent("/dev/ttyACM1"))},
         "No such device: /dev/ttyACM0, /dev/ttyACM1. Serial ports on this computer: COM1 /dev/ttyS0."},
        {"a device that is no serial port",
         {Probe(1, Failure(Cause::NotSerial, "/dev/null", "Inappropriate ioctl for device"))},
         "/dev/null (COM1) is not a serial port. Serial ports on this computer: COM1 /dev/ttyS0."},
        {"a user outside the port's group",
         {Probe(1, Denied("dialout", true, false)), Probe(2, PortOpenFailure::Absent("/dev/ttyS1"))},
         "/dev/ttyS0 (COM1): Permission denied. Members of the group dialout may open it: run sudo adduser "
         "$USER dialout, then log out and in again. Serial ports on this computer: COM1 /dev/ttyS0."},
        {"a user added to the group who has not logged in again",
         {Probe(1, Denied("dialout", true, true))},
         "/dev/ttyS0 (COM1): Permission denied. You are in the group dialout that may open it, but this login "
         "is not yet: log out and in again. Serial ports on this computer: COM1 /dev/ttyS0."},
        {"a device only its owner may open",
         {Probe(1, Denied("root", true, false))},
         "/dev/ttyS0 (COM1): Permission denied. Only its owner, root, may open it. Serial ports on this "
         "computer: COM1 /dev/ttyS0."},
        {"a port another program holds, and which",
         {Probe(7, Held("minicom, process 4242"))},
         "/dev/ttyUSB0 (COM7) is in use by another program (minicom, process 4242). Serial ports on this "
         "computer: COM1 /dev/ttyS0."},
        {"a port held by a program the system does not name",
         {Probe(7, Held(""))},
         "/dev/ttyUSB0 (COM7) is in use by another program. Serial ports on this computer: COM1 /dev/ttyS0."},
        {"a port that opened and said nothing",
         {Silent(1, "/dev/ttyS0"), Probe(2, PortOpenFailure::Absent("/dev/ttyS1"))},
         "/dev/ttyS0 (COM1) opened, but no modem answered \"AT\" there. Check that the modem is switched on "
         "and its cable plugged in."},
        {"any other error of the system",
         {Probe(2, Failure(Cause::Other, "/dev/ttyS1", "Input/output error"))},
         "/dev/ttyS1 (COM2): Input/output error. Serial ports on this computer: COM1 /dev/ttyS0."},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoModemReason(c.probes, present).toStdString(), c.reason.toStdString());
    }
    EXPECT_EQ(NoModemReason({Probe(1, PortOpenFailure::Absent("/dev/ttyS0"))}, {}),
              QStringLiteral("No such device: /dev/ttyS0. This computer shows no serial port."));
    EXPECT_EQ(NoModemReason({}, present), QString());
    EXPECT_EQ(NoModemReason({Silent(1, "/dev/ttyS0"), {2, QStringLiteral("/dev/ttyS1"), {}, true}}, present),
              QString());
}

// The search's message stays as it was; the reason comes with it.
TEST(InitialiseModem, NoModemTellsWhyAfterTheMessage)
{
    test::ContextRig rig;
    rig.modem.portNumber = 0;
    rig.port.openablePorts = {1};
    rig.port.openFailures[2] = Denied("dialout", true, false);
    rig.port.present = {QStringLiteral("COM1 /dev/ttyS0"), QStringLiteral("COM2 /dev/ttyS1")};
    rig.ctx.modemSettings.portSettings = QStringLiteral("9600,n,8,1");
    InitialiseModem(rig.ctx);

    ASSERT_TRUE(rig.ctx.session.failed);
    EXPECT_EQ(rig.view.messages,
              QStringList{
                  QStringLiteral("Unable To Find Modem, Check Connections.  Comm Port Set To 9600,n,8,1")});
    ASSERT_EQ(rig.view.reasons.size(), 1);
    const QString reason = rig.view.reasons.front();
    EXPECT_TRUE(reason.startsWith(QStringLiteral("COM1 opened, but no modem answered")))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("/dev/ttyS0 (COM2): Permission denied.")))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("sudo adduser $USER dialout"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("COM9"))) << "absent ports are no news beside the others";
    EXPECT_EQ(rig.ctx.session.outcome.reason, reason);
}

using Rig = test::RealRig<PosixSerialPort>;

TEST(PosixSerialPort, SaysWhyAPortDidNotOpen)
{
    const struct {
        const char *device;
        Cause cause;
    } cases[] = {
        {"/dev/tocksmith-no-such-tty", Cause::NoDevice},
        {"/dev/null", Cause::NotSerial},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        Rig rig;
        rig.port.setDeviceOverride(QString::fromLatin1(c.device));
        EXPECT_FALSE(rig.port.setPortOpen(true));
        EXPECT_EQ(rig.port.openFailure().cause, c.cause);
        EXPECT_EQ(rig.port.openFailure().device, QString::fromLatin1(c.device));
        EXPECT_FALSE(rig.port.openFailure().systemError.isEmpty());
    }

    test::FarEnd modem;
    ASSERT_TRUE(modem.valid());
    Rig first;
    first.port.setDeviceOverride(modem.device());
    ASSERT_TRUE(first.port.setPortOpen(true));
    EXPECT_EQ(first.port.openFailure().cause, Cause::None);
    Rig second;
    second.port.setDeviceOverride(modem.device());
    EXPECT_FALSE(second.port.setPortOpen(true));
    EXPECT_EQ(second.port.openFailure().cause, Cause::InUse);

    // A number the override leaves without a device.
    ASSERT_TRUE(second.port.setCommPort(2));
    EXPECT_FALSE(second.port.setPortOpen(true));
    EXPECT_EQ(second.port.openFailure().cause, Cause::NoDevice);
}

// Another program that has the device open is named with its process.
TEST(TtyHolder, NamesTheProgramThatHasTheDeviceOpen)
{
    test::FarEnd modem;
    ASSERT_TRUE(modem.valid());
    EXPECT_EQ(TtyHolder(modem.device()), QString()) << "this process does not count";

    QProcess holder;
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec sleep 30 <>\"$0\""), modem.device()});
    ASSERT_TRUE(holder.waitForStarted());
    QString named;
    for (int i = 0; i < 100 && named.isEmpty(); ++i) {
        QThread::msleep(20);
        named = TtyHolder(modem.device());
    }
    EXPECT_EQ(named, QStringLiteral("sleep, process %1").arg(holder.processId()));
    holder.kill();
    holder.waitForFinished();
}

} // namespace
} // namespace tocksmith
