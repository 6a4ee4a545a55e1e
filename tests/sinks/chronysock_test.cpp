// The chrony sink against sockets of the test's own: what goes on the wire,
// and each way the socket can be missing, wrong or gone.
#include "chronysock.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tocksmith;
using namespace std::chrono_literals;

namespace {

// A datagram socket bound to a path, standing in for chronyd's.
class Receiver {
public:
    explicit Receiver(const QString &path)
        : m_path(path)
    {
        bind();
    }
    ~Receiver() { close(!m_abandoned); }

    bool bound() const { return m_fd >= 0; }
    // The next datagram, if one is waiting.
    std::optional<QByteArray> take()
    {
        QByteArray buffer(256, '\0');
        const ssize_t n = ::recv(m_fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        if (n < 0)
            return std::nullopt;
        buffer.truncate(n);
        return buffer;
    }
    // Closes the socket but leaves its path: a socket that nobody listens
    // on, as after chronyd was killed.
    void abandon()
    {
        m_abandoned = true;
        close(false);
    }
    void close(bool unlinkPath)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (unlinkPath)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    void bind()
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(m_path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_abandoned = false;
};

template <typename T>
T At(const QByteArray &bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

ChronySample SampleAt(std::chrono::nanoseconds sinceEpoch, double offset, Leap leap = LeapNone)
{
    return {std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch)),
            offset, leap};
}

} // namespace

TEST(ChronySock, DatagramCarriesTheSampleWhereChronydReadsIt)
{
    QTemporaryDir dir;
    Receiver chronyd(dir.filePath("refclock.sock"));
    ASSERT_TRUE(chronyd.bound());
    ChronySockSink sink(dir.filePath("refclock.sock"));
    ASSERT_TRUE(sink.open()) << sink.errorText().toStdString();

    // The last microsecond of a second stays in that second.
    ASSERT_TRUE(sink.send(SampleAt(1'800'000'000s + 999'999'999ns, -0.25, LeapInsertSecond)));
    ASSERT_TRUE(sink.send(SampleAt(1'800'000'001s + 250'000ns, 0.4)));

    const std::optional<QByteArray> first = chronyd.take();
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 40);
    EXPECT_EQ(At<qint64>(*first, 0), 1'800'000'000); // tv_sec
    EXPECT_EQ(At<qint64>(*first, 8), 999'999);       // tv_usec
    EXPECT_EQ(At<double>(*first, 16), -0.25);        // true time minus system time
    EXPECT_EQ(At<int>(*first, 24), 0);               // pulse
    EXPECT_EQ(At<int>(*first, 28), 1);               // leap: insert
    EXPECT_EQ(At<int>(*first, 36), 0x534f434b);      // magic
    const std::optional<QByteArray> second = chronyd.take();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(At<qint64>(*second, 0), 1'800'000'001);
    EXPECT_EQ(At<qint64>(*second, 8), 250);
    EXPECT_EQ(At<double>(*second, 16), 0.4);
    EXPECT_EQ(At<int>(*second, 28), 0);
    EXPECT_FALSE(chronyd.take().has_value());
    EXPECT_EQ(sink.samplesSent(), 2);
}

// As the session's sink: a call's sample goes out as its marker's system
// time, the offset the sample names and its leap flag; a refusal comes back
// as the reason that fails the call.
TEST(ChronySock, TakesACallsSampleAsItsOffsetAndLeapFlag)
{
    QTemporaryDir dir;
    Receiver chronyd(dir.filePath("refclock.sock"));
    ASSERT_TRUE(chronyd.bound());
    ChronySockSink sink(dir.filePath("refclock.sock"), 5);
    EXPECT_EQ(sink.samplesWanted(), 5);
    ASSERT_TRUE(sink.open()) << sink.errorText().toStdString();
    const UtcTime marker{1'800'000'000s + 123'456'789ns};

    const struct {
        std::chrono::nanoseconds offset;
        Leap leap;
        double datagramOffset;
        int datagramLeap;
    } cases[] = {
        {2'250'000'000ns, LeapNone, 2.25, 0},
        {-400'000'001ns, LeapInsertSecond, -0.400000001, 1},
        {0ns, LeapDeleteSecond, 0.0, 2},
    };
    for (const auto &c : cases) {
        TimeSample sample;
        sample.systemAtMarker = marker;
        sample.serviceUtc = marker + c.offset;
        sample.leap = c.leap;
        EXPECT_EQ(sink.takeSample(sample), QString());
        const std::optional<QByteArray> got = chronyd.take();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(At<qint64>(*got, 0), 1'800'000'000);
        EXPECT_EQ(At<qint64>(*got, 8), 123'456);
        EXPECT_DOUBLE_EQ(At<double>(*got, 16), c.datagramOffset);
        EXPECT_EQ(At<int>(*got, 28), c.datagramLeap);
    }

    chronyd.close(true);
    const QString refused = sink.takeSample(TimeSample{marker, marker});
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_EQ(refused, sink.errorText());
}

TEST(ChronySock, LeapFlagOfTheNistLine)
{
    EXPECT_EQ(LeapFromNistFlag(u'0'), LeapNone);
    EXPECT_EQ(LeapFromNistFlag(u'1'), LeapInsertSecond);
    EXPECT_EQ(LeapFromNistFlag(u'2'), LeapDeleteSecond);
    EXPECT_EQ(LeapFromNistFlag(u'7'), LeapNone);
}

struct OpenFailure {
    const char *name;
    // Makes the path wrong in its own way; returns the path to give the sink.
    std::function<QString(QTemporaryDir &)> arrange;
    const char *says;
};

void PrintTo(const OpenFailure &c, std::ostream *os)
{
    *os << c.name;
}

class ChronySockOpenFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(ChronySockOpenFailure, SaysWhatIsWrongWithThePath)
{
    QTemporaryDir dir;
    const QString path = GetParam().arrange(dir);
    ChronySockSink sink(path);

    EXPECT_FALSE(sink.open());
    EXPECT_FALSE(sink.isOpen());
    const QString error = sink.errorText();
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().says))) << error.toStdString();
    // A sample sent anyway fails the same way and is not counted.
    EXPECT_FALSE(sink.send(SampleAt(0s, 0.0)));
    EXPECT_EQ(sink.samplesSent(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ChronySockOpenFailure,
    ::testing::Values(OpenFailure{"missing", [](QTemporaryDir &d) { return d.filePath("chrony.sock"); },
                                  "No chrony socket at"},
                      OpenFailure{"regular_file",
                                  [](QTemporaryDir &d) {
                                      QFile file(d.filePath("chrony.sock"));
                                      file.open(QIODevice::WriteOnly);
                                      return file.fileName();
                                  },
                                  "is not a socket"},
                      OpenFailure{"folder", [](QTemporaryDir &d) { return d.path(); }, "is not a socket"},
                      OpenFailure{"left_by_a_killed_chronyd",
                                  [](QTemporaryDir &d) {
                                      Receiver gone(d.filePath("chrony.sock"));
                                      gone.abandon();
                                      return d.filePath("chrony.sock");
                                  },
                                  "refused"},
                      OpenFailure{"too_long", [](QTemporaryDir &d) { return d.filePath(QString(120, u'x')); },
                                  "too long"}),
    [](const auto &info) { return std::string(info.param.name); });

// chronyd busy elsewhere must not hold up the call: the sample is dropped and
// said so, and the next one goes once chronyd reads again.
TEST(ChronySock, SocketNobodyReadsFailsAtOnceInsteadOfBlocking)
{
    QTemporaryDir dir;
    Receiver chronyd(dir.filePath("refclock.sock"));
    ChronySockSink sink(dir.filePath("refclock.sock"));
    ASSERT_TRUE(sink.open());

    constexpr int kFarMoreThanTheQueue = 10000;
    int sent = 0;
    while (sent < kFarMoreThanTheQueue && sink.send(SampleAt(1'800'000'000s, 0.1)))
        ++sent;
    ASSERT_LT(sent, kFarMoreThanTheQueue);
    EXPECT_TRUE(sink.errorText().contains("is not reading")) << sink.errorText().toStdString();
    EXPECT_TRUE(sink.errorText().contains(dir.filePath("refclock.sock")));
    EXPECT_TRUE(sink.isOpen());
    EXPECT_EQ(sink.samplesSent(), sent);

    while (chronyd.take()) {}
    EXPECT_TRUE(sink.send(SampleAt(1'800'000'001s, 0.1))) << sink.errorText().toStdString();
    EXPECT_TRUE(sink.errorText().isEmpty());
}

TEST(ChronySock, ReceiverGoneMidCallFailsAndOneBackOnThePathIsFoundAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("refclock.sock");
    std::optional<Receiver> chronyd(std::in_place, path);
    ChronySockSink sink(path);
    ASSERT_TRUE(sink.open());
    ASSERT_TRUE(sink.send(SampleAt(1'800'000'000s, 0.1)));

    chronyd.reset(); // closes and removes the socket, as chronyd does on exit
    EXPECT_FALSE(sink.send(SampleAt(1'800'000'001s, 0.1)));
    EXPECT_TRUE(sink.errorText().contains("chronyd went away from " + path))
        << sink.errorText().toStdString();

    chronyd.emplace(path);
    ASSERT_TRUE(chronyd->bound());
    EXPECT_TRUE(sink.send(SampleAt(1'800'000'002s, 0.1))) << sink.errorText().toStdString();
    const std::optional<QByteArray> received = chronyd->take();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(At<qint64>(*received, 0), 1'800'000'002);
    EXPECT_EQ(sink.samplesSent(), 2);
}
