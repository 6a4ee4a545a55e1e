// tocksmith-sync --ntp-shm as a process, against the modem simulator and a
// real chronyd reading the NTP shared memory segment (-x: it never touches
// the clock), and beside --chrony-sock, against chronyd's socket and
// NTPsec's ntpd at once. Each test enters an IPC namespace of its own, which
// the simulator, the daemons and the program inherit, so that no time daemon
// of the machine sees its segments.
//
// chronyd reports a source's offset as local clock minus source: a service
// ahead of the system (the simulator's --offset, positive) shows negative. It
// takes the offset from the record's two times and drops a sample whose
// receive time is older than two polls, so a swapped pair, a wrong sign or a
// stale timestamp fails the offset check below.
#include "callrecord.h"
#include "chronydprocess.h"
#include "fedcalls.h"
#include "ntpdprocess.h"
#include "ntpshm.h"
#include "privateipc.h"
#include "syncrun.h"
#include "unattendedrig.h"

#include <QFile>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

using namespace tocksmith;
using namespace tocksmith::test;

namespace {

constexpr int kSharedUnit = 2;
constexpr int kSecondSharedUnit = 3;
// A user with no rights of root's, for the segment only root may write.
const QStringList kNobody{"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                          "--bounding-set=-all"};

class NtpShmFeed : public Unattended, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override { ASSERT_EQ(EnterPrivateIpcNamespace(), QString()); }
};

class NtpShmRefused : public NtpShmFeed {};
class FeedsTogether : public NtpShmFeed {};

// A segment of unit 0 as ntpd makes it, for root alone, with a reader
// attached; removed with the test.
class RootOnlySegment {
public:
    RootOnlySegment()
    {
        m_id = ::shmget(kNtpShmKeyBase, sizeof(NtpShmTime), IPC_CREAT | IPC_EXCL | 0600);
        if (m_id >= 0)
            m_address = ::shmat(m_id, nullptr, 0);
    }
    ~RootOnlySegment()
    {
        if (m_address != reinterpret_cast<void *>(-1))
            ::shmdt(m_address);
        ::shmctl(m_id, IPC_RMID, nullptr);
    }
    bool made() const { return m_id >= 0 && m_address != reinterpret_cast<void *>(-1); }

private:
    int m_id = -1;
    void *m_address = reinterpret_cast<void *>(-1);
};

} // namespace

TEST_P(NtpShmFeed, ChronydShowsTheSimulatorsOffsetWithinTwoMilliseconds)
{
    const double offset = GetParam();
    ChronydProcess chronyd({.shmUnit = kSharedUnit});
    ASSERT_TRUE(chronyd.start()) << chronyd.errorText().toStdString();
    startSim({"--offset", QString::number(offset)});

    const SyncRun run =
        RunSync({"--settings-dir", dir.path(), "--json", "--ntp-shm", QString::number(kSharedUnit)});

    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const int sent = run.json()["samplesSent"].toInt(-1);
    const double measured = run.json()["offset"].toDouble();
    EXPECT_NEAR(measured, offset, kBusyMachineTolerance) << run.out.toStdString();
    EXPECT_GE(sent, 1) << run.out.toStdString();
    const std::optional<ChronydProcess::Source> source = chronyd.source();
    ASSERT_TRUE(source.has_value()) << chronyd.errorText().toStdString();
    ASSERT_TRUE(source->hasSample) << "chronyd took none of " << sent << " samples";
    EXPECT_TRUE(MarkerArrivalsIn(sim.logText()).agree(-source->lastOffset, offset, kChronydTolerance))
        << "chronyd " << -source->lastOffset << ", tocksmith-sync measured " << measured << "\n"
        << sim.logText().toStdString();

    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    EXPECT_TRUE(history.entries[0].ok);
    EXPECT_EQ(history.entries[0].clock, test::FedTo({"ntp-shm"}));
    // The record keeps what the call's own figure rests on, as the JSON does.
    EXPECT_EQ(history.entries[0].samples, run.json()["samples"].toInt(-1));
}

INSTANTIATE_TEST_SUITE_P(Offsets, NtpShmFeed, ::testing::Values(0.4, -0.25),
                         [](const auto &info) { return info.param > 0 ? "system_behind" : "system_ahead"; });

// A segment that could feed nobody ends the run with status 3 before it
// dials: none made (no daemon), or one only root may write, as ntpd makes
// units 0 and 1, for a service that runs as another user.
TEST_F(NtpShmRefused, BeforeDiallingWithExit3AndTheReason)
{
    startSim({});
    RootOnlySegment rootOnly;
    ASSERT_TRUE(rootOnly.made());
    const struct {
        const char *name;
        int unit;
        QStringList rights;
        const char *said;
    } cases[] = {
        {"no daemon", 3, kNoClockRight,
         "No NTP shared memory segment for unit 3 (key 0x4e545033): is ntpd running with \"refclock shm unit "
         "3\", or chronyd with \"refclock SHM 3\"?"},
        {"root's unit as another user", 0, kNobody,
         "No permission to write the NTP shared memory segment of unit 0 (key 0x4e545030), which belongs to "
         "root with mode 0600, as nobody: units 0 and 1 are root's alone; run as root, or use unit 2 or above"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SyncRun run =
            RunSync({"--settings-dir", dir.path(), "--json", "--ntp-shm", QString::number(c.unit)},
                    {.rights = c.rights});
        EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
        EXPECT_EQ(run.json()["error"].toString(), c.said) << run.out.toStdString();
    }
    EXPECT_TRUE(DialsIn(sim.logText()).isEmpty()) << sim.logText().toStdString();
}

// One call feeds every sink it is given, each every sample: chronyd through
// its socket, NTPsec's ntpd through one unit of shared memory, and a second
// chronyd through another (a second --ntp-shm). Each daemon measures the
// simulator's offset, and the record names both kinds fed.
TEST_F(FeedsTogether, ChronydsSocketNtpdAndASecondUnitTakeTheSamplesOfOneCall)
{
    constexpr double kOffset = 0.4;
    ChronydProcess socketReader;
    ASSERT_TRUE(socketReader.start()) << socketReader.errorText().toStdString();
    NtpdProcess ntpd(kSharedUnit);
    ASSERT_TRUE(ntpd.start()) << ntpd.errorText().toStdString();
    ChronydProcess secondUnitReader({.shmUnit = kSecondSharedUnit});
    ASSERT_TRUE(secondUnitReader.start()) << secondUnitReader.errorText().toStdString();
    startSim({"--offset", QString::number(kOffset)});

    const SyncRun run =
        RunSync({"--settings-dir", dir.path(), "--json", "--chrony-sock", socketReader.refclockSocket(),
                 "--ntp-shm", QString::number(kSharedUnit), "--ntp-shm", QString::number(kSecondSharedUnit)});

    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const int sent = run.json()["samplesSent"].toInt(-1);
    EXPECT_EQ(sent, kChronySamplesPerCall) << run.out.toStdString();
    // A call's samples may wait for the poll after the one they straddle.
    const auto measured = [](const auto &hasMeasured) {
        for (int waited = 0; waited <= 2 * (1 << ChronydProcess::kRefclockPoll) && !hasMeasured(); ++waited)
            QThread::sleep(1);
        return hasMeasured();
    };
    const MarkerArrivals arrivals = MarkerArrivalsIn(sim.logText());
    for (ChronydProcess *chronyd : {&socketReader, &secondUnitReader}) {
        std::optional<ChronydProcess::Source> source;
        EXPECT_TRUE(measured([&] {
            source = chronyd->source();
            return source && source->hasSample;
        })) << "chronyd made no measurement of "
            << sent << " samples\n"
            << chronyd->errorText().toStdString();
        if (source && source->hasSample) {
            EXPECT_TRUE(arrivals.agree(-source->lastOffset, kOffset, kChronydTolerance))
                << "chronyd " << -source->lastOffset << "\n"
                << sim.logText().toStdString();
        }
    }
    EXPECT_TRUE(measured([&] { return !ntpd.offsets().isEmpty(); }))
        << "ntpd made no measurement of " << sent << " samples\n"
        << ntpd.errorText().toStdString();
    if (!ntpd.offsets().isEmpty()) {
        EXPECT_TRUE(arrivals.agree(ntpd.offsets().last(), kOffset, kChronydTolerance))
            << "ntpd " << ntpd.offsets().last() << "\n"
            << sim.logText().toStdString();
    }

    const CallHistory history = History(dir.path());
    ASSERT_EQ(history.entries.size(), 1);
    EXPECT_TRUE(history.entries[0].ok);
    EXPECT_EQ(history.entries[0].clock, test::FedTo({"chrony-sock", "ntp-shm"}));
    EXPECT_EQ(history.entries[0].samplesSent, sent);
    EXPECT_TRUE(FileBytes(dir.filePath(kCallRecordFileName)).contains(R"("clock":"fed to chrony and SHM")"));
}
