// A modem whose device goes away mid-call (a USB modem pulled out): the call
// ends at that moment with the device's own failure, whatever step it was
// in, never with the service's message, and neither the round over the
// numbers nor --retry dials again.
#include "contextrig.h"
#include "numberround.h"
#include "redial.h"

#include <gtest/gtest.h>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

struct VanishCase {
    const char *name;
    const TimeService &service;
    // The status shown when the device is to go, and how long after it;
    // empty: at the initialisation string, as the modem receives it.
    const char *status;
    MonoTime after;
};

void PrintTo(const VanishCase &c, std::ostream *os)
{
    *os << c.name;
}

class DeviceVanished : public ::testing::TestWithParam<VanishCase> {};

TEST_P(DeviceVanished, EndsTheCallAtOnceWithItsOwnFailureAndNoRedial)
{
    const VanishCase &c = GetParam();
    ContextRig rig;
    rig.chooseService(c.service);
    rig.feedService(c.service, 1500ms);
    std::optional<qint64> vanishedAtMs;
    const auto vanish = [&rig, &vanishedAtMs] {
        vanishedAtMs = rig.nowMs();
        rig.port.vanish();
    };
    if (*c.status) {
        rig.view.onStatus[c.status] = [&rig, &c, vanish] { rig.time.after(c.after, vanish); };
    } else {
        const QByteArray init = rig.ctx.modemSettings.initString.toLatin1();
        rig.modem.onCommand = [init, vanish](const QByteArray &line) {
            if (line == init)
                vanish();
        };
    }

    // Two numbers: a failure another number may mend would dial the second.
    const RoundOutcome round = RunNumberRound(rig.ctx, {"5550100", "5550123"});

    ASSERT_TRUE(vanishedAtMs.has_value());
    EXPECT_EQ(rig.nowMs(), *vanishedAtMs);
    EXPECT_EQ(round.call.failure, CallFailure::DeviceVanished);
    EXPECT_EQ(rig.view.messages, QStringList{kDeviceVanishedMessage.text});
    EXPECT_EQ(round.call.message, kDeviceVanishedMessage.text);
    EXPECT_EQ(round.dialled, 1);
    EXPECT_FALSE(ShouldRedial(round.call));
    EXPECT_EQ(rig.ctx.session.state, StateFailed);
    EXPECT_EQ(rig.view.status, "Offline");
    EXPECT_FALSE(rig.ctx.clockTickTimer.isActive());
    EXPECT_FALSE(rig.ctx.session.received.markerArrival.has_value());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, DeviceVanished, ::testing::Values(
    VanishCase{"at_the_initialisation_string", NistService(), "", 0ms},
    VanishCase{"while_the_dial_waits_for_its_answer", NistService(), "Connecting", 5s},
    // Before the second line, which a call without calibration needs.
    VanishCase{"during_the_nist_capture", NistService(), "Synchronizing", 500ms},
    VanishCase{"during_the_usno_capture", UsnoService(), "Synchronizing", 500ms},
    VanishCase{"during_the_tf583_capture", Tf583Service(), "Synchronizing", 500ms}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

// The time was in before the device went, in the hang-up's first pause: the
// call stands, the hang-up stops there, and the user hears that the line
// could not be hung up.
TEST(DeviceVanished, AfterTheTimeIsInTheCallStandsWithAWarning)
{
    ContextRig rig;
    rig.feedService(NistService(), 1500ms);
    std::optional<qint64> vanishedAtMs;
    rig.view.onStatus["Disconnecting"] = [&rig, &vanishedAtMs] {
        rig.time.after(500ms, [&rig, &vanishedAtMs] {
            vanishedAtMs = rig.nowMs();
            rig.port.vanish();
        });
    };

    const RoundOutcome round = RunNumberRound(rig.ctx, {"5550100"});

    EXPECT_TRUE(round.call.received());
    ASSERT_TRUE(vanishedAtMs.has_value());
    EXPECT_LE(rig.nowMs(), *vanishedAtMs + 1100); // the pause it was in
    EXPECT_EQ(rig.ctx.session.state, StateReceived);
    EXPECT_EQ(rig.view.messages, QStringList{kDeviceVanishedMessage.text});
}

} // namespace
