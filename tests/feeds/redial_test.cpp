#include "redial.h"

#include "contextrig.h"
#include "syncsession.h"

#include <gtest/gtest.h>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

TEST(Redial, WaitsGrowToTenMinutesAndStayThere)
{
    const std::pair<int, std::chrono::seconds> cases[] = {{0, 30s},
                                                          {1, 2min},
                                                          {2, 10min},
                                                          {3, 10min},
                                                          {9, 10min}};
    for (const auto &[attempt, delay] : cases)
        EXPECT_EQ(RedialDelay(attempt), delay) << "attempt " << attempt;
    EXPECT_EQ(TotalRedialWait(0), 0s);
    EXPECT_EQ(TotalRedialWait(1), 30s);
    EXPECT_EQ(TotalRedialWait(5), 30s + 2min + 3 * 10min);
}

TEST(Redial, MessagesOfTheCallDecide)
{
    EXPECT_TRUE(ShouldRedial({"Busy"}));
    EXPECT_TRUE(ShouldRedial({"No Connect"}));
    EXPECT_FALSE(ShouldRedial({"Modem Not Responding To Initialization String: ATZ"}));
    // A line that may still be open is never dialled again.
    EXPECT_FALSE(
        ShouldRedial({"Modem Did Not Respond To Hangup Command.  Please Verify That Disconnection Was "
                      "Completed In Order To Avoid Extensive Long Distance Charges",
                      "Busy"}));
    // Nothing said (the user's own cancel) or something unknown: no redial.
    EXPECT_FALSE(ShouldRedial({}));
    EXPECT_FALSE(ShouldRedial({"Session Cancelled"}));
    EXPECT_FALSE(ShouldRedial({"busy"}));
}

// The session's own failures, as it shows them: a message that changes there
// must change here too.
struct SessionCase {
    const char *name;
    std::function<void(ContextRig &)> script;
    CallFailure failure;
    bool redial;
};

void PrintTo(const SessionCase &c, std::ostream *os)
{
    *os << c.name;
}

class RedialAfterSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(RedialAfterSession, ClassifiesTheSessionsMessage)
{
    const SessionCase &c = GetParam();
    ContextRig rig;
    c.script(rig);

    RunSyncSession(rig.ctx);

    ASSERT_EQ(rig.view.messages.size(), 1) << rig.view.messages.join(" | ").toStdString();
    EXPECT_EQ(ClassifyCallFailure(rig.view.messages.first()), c.failure)
        << rig.view.messages.first().toStdString();
    EXPECT_EQ(ShouldRedial(rig.view.messages), c.redial);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RedialAfterSession,
    ::testing::Values(
        SessionCase{"busy", [](ContextRig &r) { r.modem.dialOutcome = ScriptedModem::Dial::Busy; },
                    CallFailure::Busy, true},
        SessionCase{"no_answer", [](ContextRig &r) { r.modem.dialOutcome = ScriptedModem::Dial::Silence; },
                    CallFailure::NoAnswer, true},
        SessionCase{"no_carrier", [](ContextRig &r) { r.modem.dialOutcome = ScriptedModem::Dial::NoCarrier; },
                    CallFailure::NoAnswer, true},
        SessionCase{"no_dialtone",
                    [](ContextRig &r) { r.modem.dialOutcome = ScriptedModem::Dial::NoDialtone; },
                    CallFailure::NoDialtone, true},
        SessionCase{"silent_line", [](ContextRig &) {}, CallFailure::GarbledLine, true},
        SessionCase{"init_refused", [](ContextRig &r) { r.modem.refused = {"AT&F2L0"}; },
                    CallFailure::InitRefused, false},
        SessionCase{"no_modem", [](ContextRig &r) { r.modem.portNumber = 0; }, CallFailure::NoModem, false}),
    [](const auto &info) { return std::string(info.param.name); });
