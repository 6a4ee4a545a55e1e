// tocksmith-sync against ports that do not open: the search's message, then
// why, on standard error and in the JSON.
#include "syncrun.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tocksmith;
using namespace tocksmith::test;

namespace {

// No session starts: the search fails at once.
constexpr int kSearchTimeoutMs = 30000;

// A port that does not open: the message is the search's own, and the
// reason after it names the device, the system's words and the remedy, on
// standard error and in the JSON.
TEST(SyncProcess, APortThatDoesNotOpenIsExplained)
{
    const QString noModem =
        QStringLiteral("Unable To Find Modem, Check Connections.  Comm Port Set To 9600,n,8,1");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A user of its own must reach the folder and may write calls.log there.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));

    // A terminal of the serial ports' group, opened as a user outside it.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const QString pty = QString::fromLocal8Bit(name);
    const group *dialout = ::getgrnam("dialout");
    const bool asOtherUser =
        ::geteuid() == 0 && dialout && ::chown(name, 0, dialout->gr_gid) == 0 && ::chmod(name, 0660) == 0;

    const struct {
        const char *name;
        QString device;
        QStringList rights;
        QStringList reasonHolds;
    } cases[] = {
        {"no such device",
         QStringLiteral("/dev/tocksmith-no-such-tty"),
         kNoClockRight,
         {QStringLiteral("No such device: /dev/tocksmith-no-such-tty.")}},
        {"no serial port",
         QStringLiteral("/dev/null"),
         kNoClockRight,
         {QStringLiteral("/dev/null (COM1) is not a serial port.")}},
        {"outside the group",
         pty,
         kNoClockRight + QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"},
         {pty + QStringLiteral(" (COM1): Permission denied."), QStringLiteral("sudo adduser $USER dialout")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.device == pty && !asOtherUser) {
            ADD_FAILURE() << "cannot give " << name << " to dialout (needs root)";
            continue;
        }
        for (const bool json : {true, false}) {
            QStringList arguments{"--settings-dir", dir.path(), "--device", c.device};
            if (json)
                arguments << "--json";
            const SyncRun run = RunSync(arguments, {.rights = c.rights, .timeoutMs = kSearchTimeoutMs});
            EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
            // The message on a line, the reason on the next.
            const QStringList lines = QString::fromLocal8Bit(run.err).split(u'\n');
            const qsizetype at = lines.indexOf(noModem);
            ASSERT_GE(at, 0) << run.err.toStdString();
            ASSERT_LT(at + 1, lines.size());
            const QString reason = json ? run.json()["reason"].toString() : lines.at(at + 1);
            if (json) {
                EXPECT_EQ(run.json()["error"].toString(), noModem) << run.out.toStdString();
                EXPECT_EQ(lines.at(at + 1), reason);
            }
            for (const QString &part : c.reasonHolds)
                EXPECT_TRUE(reason.contains(part)) << reason.toStdString();
        }
    }
    ::close(slave);
    ::close(master);
}

} // namespace
