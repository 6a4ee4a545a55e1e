#include "ntpshm.h"

#include "uncertainty.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <pwd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace tocksmith {

namespace {

using std::chrono::nanoseconds;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosecondsPerMicrosecond = 1'000;

// Where Linux lists every segment with its owner and mode, for anyone to read.
const char kSegmentList[] = "/proc/sysvipc/shm";

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString UserName(uid_t uid)
{
    if (const passwd *entry = ::getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

void SplitTime(UtcTime t, time_t &seconds, int &microseconds, unsigned &nanoseconds)
{
    const std::int64_t ns = t.time_since_epoch().count();
    std::int64_t whole = ns / kNanosecondsPerSecond;
    std::int64_t part = ns % kNanosecondsPerSecond;
    if (part < 0) { // before 1970: the fraction still counts forward
        --whole;
        part += kNanosecondsPerSecond;
    }
    seconds = time_t(whole);
    nanoseconds = unsigned(part);
    microseconds = int(part / kNanosecondsPerMicrosecond);
}

// Owner and mode of the segment with this key, from the system's list; empty
// when it cannot be read.
QString OwnerAndMode(key_t key)
{
    QFile list(QString::fromLatin1(kSegmentList));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    list.readLine(); // the header
    while (!list.atEnd()) {
        // key shmid perms size cpid lpid nattch uid gid …
        const QList<QByteArray> fields = list.readLine().simplified().split(' ');
        if (fields.size() < 8 || fields.at(0).toLongLong() != key)
            continue;
        return QStringLiteral("%1 with mode %2")
            .arg(UserName(uid_t(fields.at(7).toUInt())),
                 QString::fromLatin1(fields.at(2)).rightJustified(4, u'0'));
    }
    return {};
}

// The mode-1 write, field by field into the shared record: `count` is odd
// while the record is being filled, and `valid` says a whole one is there.
void WriteRecord(volatile NtpShmTime *shared, const NtpShmTime &record)
{
    shared->mode = kNtpShmModeCounted;
    shared->valid = 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    shared->count = shared->count + 1;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    shared->clockTimeStampSec = record.clockTimeStampSec;
    shared->clockTimeStampUSec = record.clockTimeStampUSec;
    shared->clockTimeStampNSec = record.clockTimeStampNSec;
    shared->receiveTimeStampSec = record.receiveTimeStampSec;
    shared->receiveTimeStampUSec = record.receiveTimeStampUSec;
    shared->receiveTimeStampNSec = record.receiveTimeStampNSec;
    shared->leap = record.leap;
    shared->precision = record.precision;
    shared->nsamples = record.nsamples;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    shared->count = shared->count + 1;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    shared->valid = 1;
}

} // namespace

NtpShmTime NtpShmRecordFor(const NtpShmSample &sample)
{
    NtpShmTime record{};
    record.mode = kNtpShmModeCounted;
    const auto offset = nanoseconds(std::llround(sample.offsetSeconds * double(kNanosecondsPerSecond)));
    SplitTime(sample.systemTime + offset, record.clockTimeStampSec, record.clockTimeStampUSec,
              record.clockTimeStampNSec);
    SplitTime(sample.systemTime, record.receiveTimeStampSec, record.receiveTimeStampUSec,
              record.receiveTimeStampNSec);
    record.leap = sample.leap;
    record.precision = sample.precision;
    return record;
}

NtpShmSample NtpShmSampleFor(const TimeSample &sample)
{
    NtpShmSample out;
    out.systemTime = sample.systemAtMarker;
    out.offsetSeconds = sample.offsetSeconds();
    out.leap = sample.leap;
    if (sample.uncertaintyMs > 0)
        out.precision = NtpPrecisionFor(sample.uncertaintyMs);
    else
        out.precision = sample.calibrated ? kCalibratedPrecision : kUncalibratedPrecision;
    return out;
}

NtpShmSink::NtpShmSink(int unit, int samplesPerCall)
    : m_unit(unit),
      m_samplesPerCall(samplesPerCall)
{
}

QString NtpShmSink::takeSample(const TimeSample &sample)
{
    return send(NtpShmSampleFor(sample)) ? QString() : m_error;
}

NtpShmSink::~NtpShmSink()
{
    close();
}

QString NtpShmSink::name() const
{
    return QStringLiteral("NTP shared memory segment of unit %1 (key 0x%2)")
        .arg(m_unit)
        .arg(unsigned(key()), 8, 16, QLatin1Char('0'));
}

void NtpShmSink::close()
{
    if (m_record)
        ::shmdt(const_cast<NtpShmTime *>(m_record));
    m_record = nullptr;
    m_id = -1;
}

bool NtpShmSink::open()
{
    close();
    m_error.clear();
    return attach();
}

bool NtpShmSink::attach()
{
    const QString daemonHint =
        QStringLiteral("is ntpd running with \"refclock shm unit %1\", or chronyd with \"refclock SHM %1\"?")
            .arg(m_unit);
    const int id = ::shmget(key(), 0, 0);
    shmid_ds info{};
    if (id < 0 && errno == ENOENT) {
        m_error = QStringLiteral("No NTP shared memory segment for unit %1 (key 0x%2): %3")
                      .arg(m_unit)
                      .arg(unsigned(key()), 8, 16, QLatin1Char('0'))
                      .arg(daemonHint);
        return false;
    }
    void *address = nullptr;
    if (id >= 0 && ::shmctl(id, IPC_STAT, &info) == 0)
        address = ::shmat(id, nullptr, 0);
    if (!address || address == reinterpret_cast<void *>(-1)) {
        const int error = errno;
        if (error != EACCES && error != EPERM) {
            m_error = QStringLiteral("Cannot attach to the %1: %2").arg(name(), Reason(error));
            return false;
        }
        const QString owner = OwnerAndMode(key());
        const QString remedy = m_unit < kNtpShmFirstSharedUnit
            ? QStringLiteral("units 0 and 1 are root's alone; run as root, or use unit 2 or above")
            : QStringLiteral("run as root, or let the daemon make it writable for others "
                             "(chronyd: \"refclock SHM %1:perm=0666\")")
                  .arg(m_unit);
        m_error =
            QStringLiteral("No permission to write the %1%2, as %3: %4")
                .arg(name(), owner.isEmpty() ? QString() : QStringLiteral(", which belongs to ") + owner,
                     UserName(::geteuid()), remedy);
        return false;
    }
    if (info.shm_segsz != sizeof(NtpShmTime)) {
        ::shmdt(address);
        m_error = QStringLiteral("The %1 is %2 bytes, not %3: another program made it; remove it with "
                                 "\"ipcrm -M 0x%4\" and restart the time daemon")
                      .arg(name())
                      .arg(qulonglong(info.shm_segsz))
                      .arg(sizeof(NtpShmTime))
                      .arg(unsigned(key()), 8, 16, QLatin1Char('0'));
        return false;
    }
    // The segment stays after its daemon stops; attached, it has a reader.
    if (info.shm_nattch == 0) {
        ::shmdt(address);
        m_error = QStringLiteral("Nothing reads the %1: %2").arg(name(), daemonHint);
        return false;
    }
    m_id = id;
    m_record = static_cast<volatile NtpShmTime *>(address);
    return true;
}

bool NtpShmSink::send(const NtpShmSample &sample)
{
    if (!m_record && !attach())
        return false;
    // A daemon that started again may have made the segment anew.
    if (::shmget(key(), 0, 0) != m_id) {
        close();
        if (!attach()) {
            m_error = QStringLiteral("The time daemon went away from the %1 during the call: %2")
                          .arg(name(), m_error);
            return false;
        }
    }
    shmid_ds info{};
    if (::shmctl(m_id, IPC_STAT, &info) != 0 || info.shm_nattch < 2) {
        close();
        m_error = QStringLiteral("The time daemon went away from the %1 during the call").arg(name());
        return false;
    }
    WriteRecord(m_record, NtpShmRecordFor(sample));
    m_error.clear();
    ++m_samplesSent;
    return true;
}

// The unit as the table read it: a number from 0 to 255.
OpenedSink OpenNtpShmSink(const QString &unit, int samplesPerCall)
{
    auto sink = std::make_unique<NtpShmSink>(unit.toInt(), samplesPerCall);
    if (!sink->open())
        return {nullptr, sink->errorText()};
    return {std::move(sink), {}};
}

} // namespace tocksmith
