// A character's own time on the line: the port stamps a byte once its stop
// bit is in, ten bit times after its start, and each service marks its
// second at a place of its own in the on-time character. The figures are
// worked out by hand (a bit at 1200 bit/s is 833.333 µs), never from the
// table they check.
#include "capture.h"
#include "contextrig.h"
#include "syncsession.h"

#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

struct CharacterCase {
    const char *name;
    const TimeService &service;
    qint32 bitRate;
    nanoseconds before; // the second began this long before the stamp
};

void PrintTo(const CharacterCase &c, std::ostream *os)
{
    *os << c.name;
}

class SecondStartOnTheLine : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(SecondStartOnTheLine, MovesBothClocksBackByTheServicesShareOfTheCharacter)
{
    const CharacterCase &c = GetParam();
    const Stamp stamp{MonoTime(90s),
                      UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 12 / 16) + 8h + 30min + 7s)};

    const Stamp start = SecondStart(c.service, stamp, c.bitRate);

    EXPECT_EQ(stamp.elapsed - start.elapsed, c.before);
    EXPECT_EQ(stamp.system - start.system, c.before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Services, SecondStartOnTheLine, ::testing::Values(
    // TF.583: the second begins with the LF's start bit, ten bits before.
    CharacterCase{"tf583_1200", Tf583Service(), 1200, 8'333'333ns},
    CharacterCase{"tf583_9600", Tf583Service(), 9600, 1'041'667ns},
    CharacterCase{"tf583_300", Tf583Service(), 300, 33'333'333ns},
    // USNO: the '*' marks it from its start, and the generator is 1.7 ms late.
    CharacterCase{"usno_1200", UsnoService(), 1200, 10'033'333ns},
    CharacterCase{"usno_9600", UsnoService(), 9600, 2'741'667ns},
    // NIST: the middle of the marker's stop bit arrives on the second.
    CharacterCase{"nist_1200", NistService(), 1200, 416'667ns},
    CharacterCase{"nist_9600", NistService(), 9600, 52'083ns},
    // A line of unknown speed: only what does not hang on it.
    CharacterCase{"tf583_unknown_speed", Tf583Service(), 0, 0ns},
    CharacterCase{"usno_unknown_speed", UsnoService(), 0, 1'700'000ns}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST(LineBitRate, IsTheConnectSpeedElseThePortsElseUnknown)
{
    ContextRig rig;
    rig.port.setSettings(QStringLiteral("9600,n,8,1"));
    rig.ctx.session.connectSpeed = 1200;
    EXPECT_EQ(LineBitRate(rig.ctx.session, rig.port), 1200);
    rig.ctx.session.connectSpeed = 0;
    EXPECT_EQ(LineBitRate(rig.ctx.session, rig.port), 9600);
    rig.port.setSettings(QStringLiteral("not a speed"));
    EXPECT_EQ(LineBitRate(rig.ctx.session, rig.port), 0);
}

// A whole call: the line's bytes come at the port as a 1200 bit/s line
// brings them, each second's on-time byte whole only its character's time
// after the instant it marks, and the call's offset is the service's own to
// the nanosecond, as is every sample; the speed is the one CONNECT named,
// not the port's.
struct CallCase {
    const char *name;
    const TimeService &service;
    nanoseconds lateness;
};

void PrintTo(const CallCase &c, std::ostream *os)
{
    *os << c.name;
}

class CallOnASlowLine : public ::testing::TestWithParam<CallCase> {};

// A call of `service` whose lines come as a 1200 bit/s line brings them
// (each on-time byte whole `lateness` after its instant), 2.25 s ahead.
ReceivedTime CallOnA1200Line(const TimeService &service, nanoseconds lateness, const QString &portSettings,
                             const QByteArray &connectText)
{
    ContextRig rig;
    rig.chooseService(service);
    rig.ctx.calibrateLineDelay = false;
    rig.ctx.modemSettings.portSettings = portSettings;
    rig.modem.connectText = connectText;
    constexpr MonoTime kAhead = 2250ms;
    const MonoTime phase = MonoTime(1s) - kAhead % 1s;
    const QDateTime firstSecond = rig.time.systemUtc().addMSecs(3000);
    for (int k = 0; k < 60; ++k)
        rig.time.at(phase + std::chrono::seconds(k) + lateness, [&rig, &service, firstSecond, k] {
            if (rig.modem.online())
                rig.port.receive(ContextRig::ServiceLine(service, firstSecond.addSecs(k)));
        });
    RunSyncSession(rig.ctx);
    EXPECT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    return rig.ctx.session.received;
}

TEST_P(CallOnASlowLine, TakesTheSecondFromWhereItBeganOnTheLine)
{
    const CallCase &c = GetParam();
    ContextRig rig;
    rig.chooseService(c.service);
    rig.ctx.calibrateLineDelay = false;
    rig.ctx.modemSettings.portSettings = QStringLiteral("9600,n,8,1");
    rig.modem.connectText = "CONNECT 1200";
    constexpr MonoTime kAhead = 2250ms;
    const MonoTime phase = MonoTime(1s) - kAhead % 1s;
    // The system clock starts on a whole second; the service's seconds fall
    // at `phase` past each of its seconds.
    const QDateTime firstSecond = rig.time.systemUtc().addMSecs(3000);
    for (int k = 0; k < 60; ++k)
        rig.time.at(phase + std::chrono::seconds(k) + c.lateness, [&rig, &c, firstSecond, k] {
            if (rig.modem.online())
                rig.port.receive(ContextRig::ServiceLine(c.service, firstSecond.addSecs(k)));
        });

    RunSyncSession(rig.ctx);

    ASSERT_EQ(rig.ctx.session.state, StateReceived) << rig.view.messages.join('|').toStdString();
    const ReceivedTime &got = rig.ctx.session.received;
    EXPECT_EQ(ToUtcTime(got.markerUtc) - got.systemAtMarker, kAhead);
    EXPECT_DOUBLE_EQ(got.offsetSeconds, 2.25);
}

// Without a speed in CONNECT the port's stands for the line's, and after a
// bare CONNECT that is 300 bit/s: a 1200 bit/s line's TF.583 second is then
// taken 25 ms early (ten bits at 300 bit/s less ten at 1200). The bound
// owns up to it: it grows by the whole of a character's ten bits at 300
// bit/s and by half a bit at that speed rather than at 1200.
TEST(CharacterTime, ASpeedCONNECTDidNotNameWidensTheBound)
{
    const ReceivedTime named =
        CallOnA1200Line(Tf583Service(), 8'333'333ns, QStringLiteral("9600,n,8,1"), "CONNECT 1200");
    const ReceivedTime unnamed =
        CallOnA1200Line(Tf583Service(), 8'333'333ns, QStringLiteral("1200,n,8,1"), "CONNECT");
    EXPECT_NEAR(unnamed.offsetSeconds - named.offsetSeconds, 0.025, 1e-9);
    EXPECT_NEAR(unnamed.uncertaintyMs - named.uncertaintyMs, 10 * 1000.0 / 300 + (500.0 / 300 - 500.0 / 1200),
                1e-6);
    EXPECT_LT(std::abs(unnamed.offsetSeconds - 2.25) * 1000, unnamed.uncertaintyMs - named.uncertaintyMs);
}

INSTANTIATE_TEST_SUITE_P(Services, CallOnASlowLine,
                         ::testing::Values(CallCase{"tf583", Tf583Service(), 8'333'333ns},
                                           CallCase{"usno", UsnoService(), 10'033'333ns},
                                           CallCase{"nist", NistService(), 416'667ns}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tocksmith::test
