// The Dial and Hangup commands against a scripted modem and time service on
// fake time: the state codes a session passes through, the message each
// failure shows, and a Hangup click nested inside every kind of wait.
#include "clocktick.h"
#include "contextrig.h"
#include "syncsession.h"

#include "decode.h"
#include "sessionstate.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace tocksmith;
using namespace tocksmith::test;
using namespace std::chrono_literals;

namespace {

const ToolbarRow kIdleRow{true, false, true, true, true, true};

TEST(SyncSession, GoodNistSessionRunsTenEighteenTwentyAndKeepsTheMarkerInstant)
{
    ContextRig rig;
    rig.ctx.timeSettings.zoneOffset = -5;
    rig.feedService(NistService(), 2250ms);

    const CallOutcome call = RunSyncSession(rig.ctx);

    EXPECT_TRUE(call.received());
    EXPECT_TRUE(call.message.isEmpty());
    EXPECT_EQ(rig.view.states, (QList<SessionState>{StateRunning, StateHangingUp, StateReceived}));
    EXPECT_EQ(rig.ctx.session.state, StateReceived);
    EXPECT_FALSE(rig.ctx.session.failed);
    EXPECT_TRUE(rig.view.messages.isEmpty()) << rig.view.messages.join('|').toStdString();
    EXPECT_TRUE(rig.view.statuses.contains("Synchronizing"));
    EXPECT_EQ(rig.view.status, "Offline");
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_TRUE(rig.ctx.clockTickTimer.isActive());

    // The line names the instant its marker arrived, by the service's clock.
    ASSERT_TRUE(rig.ctx.session.received.markerArrival.has_value());
    EXPECT_EQ(ToUtcTime(rig.ctx.session.received.markerUtc) - rig.ctx.session.received.systemAtMarker,
              2250ms);
    EXPECT_EQ(rig.ctx.session.timeCode.left(5).toInt(),
              rig.ctx.session.received.markerUtc.date().toJulianDay() - 2400001);
    EXPECT_EQ(rig.ctx.session.received.decodedDateTime,
              QDateTime(rig.ctx.session.received.markerUtc.date(), rig.ctx.session.received.markerUtc.time(),
                        Qt::UTC)
                  .addSecs(-5 * 3600));
}

TEST(SyncSession, GoodUsnoSessionDecodesFromTheDayNumber)
{
    ContextRig rig;
    rig.ctx.timeSettings.useUsno = True;
    rig.ctx.timeSettings.zoneOffset = 11;
    rig.ctx.timeSettings.daylightSaving = 1;
    rig.feedService(UsnoService(), -3600s + 400ms);

    RunSyncSession(rig.ctx);

    EXPECT_EQ(rig.view.states, (QList<SessionState>{StateRunning, StateHangingUp, StateReceived}));
    EXPECT_EQ(rig.ctx.session.timeCode.mid(17, 3), "UTC");
    EXPECT_EQ(ToUtcTime(rig.ctx.session.received.markerUtc) - rig.ctx.session.received.systemAtMarker,
              -3599600ms);
    EXPECT_EQ(rig.ctx.session.received.decodedDateTime,
              QDateTime(rig.ctx.session.received.markerUtc.date(), rig.ctx.session.received.markerUtc.time(),
                        Qt::UTC)
                  .addSecs(12 * 3600));
}

struct FailureCase {
    const char *name;
    std::function<void(ContextRig &)> script;
    CallFailure failure;
    QString message;
    QString finalStatus = "Offline";
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class SessionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SessionFailure, ShowsItsMessageAndEndsWith35)
{
    const FailureCase &c = GetParam();
    ContextRig rig;
    c.script(rig);

    const CallOutcome call = RunSyncSession(rig.ctx);

    EXPECT_EQ(rig.view.messages, QStringList{c.message});
    // The failure is named where it happens, with the very text shown.
    EXPECT_EQ(call.failure, c.failure);
    EXPECT_EQ(call.message, c.message);
    EXPECT_FALSE(call.hangupUnconfirmed);
    EXPECT_EQ(rig.view.states, (QList<SessionState>{StateRunning, StateFailed}));
    EXPECT_EQ(rig.ctx.session.state, StateFailed);
    EXPECT_FALSE(rig.ctx.session.failed);
    EXPECT_EQ(rig.view.toolbar, kIdleRow);
    EXPECT_EQ(rig.view.status, c.finalStatus);
    EXPECT_FALSE(rig.port.portOpen());
    EXPECT_FALSE(rig.ctx.clockTickTimer.isActive());
    EXPECT_FALSE(rig.ctx.session.received.markerArrival.has_value());
    EXPECT_FALSE(rig.ctx.session.received.decodedDateTime.isValid());
}

QByteArray BadNist(const QDateTime &)
{
    return "\r\n61389 26-13-15 17:04:00 00 0 +.1 045.0 UTC(NIST) *";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, SessionFailure, ::testing::Values(
    FailureCase{"no_modem", [](ContextRig &r) { r.modem.portNumber = 0; }, CallFailure::NoModem,
                "Unable To Find Modem, Check Connections.  Comm Port Set To 9600,n,8,1"},
    FailureCase{"init_refused", [](ContextRig &r) { r.modem.refused = {"AT&F2L0"}; }, CallFailure::InitRefused,
                "Modem Not Responding To Initialization String: AT&F2L0", "Modem Not Responding!"},
    FailureCase{"undialable_number", [](ContextRig &r) { r.ctx.timeSettings.phoneNumber = "555-0123;"; }, CallFailure::UndialableNumber,
                "The telephone number holds “;”, which a modem cannot dial, so it was not dialled. A number holds only digits, "
                "spaces and - , W P T * # @ ! ( ) +; correct it in Options → Time."},
    FailureCase{"number_without_a_digit", [](ContextRig &r) { r.ctx.timeSettings.phoneNumber = " - "; }, CallFailure::UndialableNumber,
                "The telephone number holds no digit, so it was not dialled; enter the number in Options → Time."},
    FailureCase{"no_connect", [](ContextRig &r) { r.modem.dialOutcome = ScriptedModem::Dial::Silence; }, CallFailure::NoAnswer, "No Connect"},
    FailureCase{"no_carrier", [](ContextRig &r) { r.modem.dialOutcome = ScriptedModem::Dial::NoCarrier; }, CallFailure::NoAnswer, "No Carrier Detect"},
    FailureCase{"no_dialtone", [](ContextRig &r) { r.modem.dialOutcome = ScriptedModem::Dial::NoDialtone; }, CallFailure::NoDialtone, "No Dialtone"},
    FailureCase{"no_dial_tone", [](ContextRig &r) { r.modem.dialOutcome = ScriptedModem::Dial::NoDialToneSpaced; }, CallFailure::NoDialtone, "No Dialtone"},
    FailureCase{"busy", [](ContextRig &r) { r.modem.dialOutcome = ScriptedModem::Dial::Busy; }, CallFailure::Busy, "Busy"},
    FailureCase{"nist_silent_line", [](ContextRig &) {}, CallFailure::GarbledLine, "Unable To Synchronize Data With NIST"},
    FailureCase{"usno_silent_line", [](ContextRig &r) { r.ctx.timeSettings.useUsno = True; }, CallFailure::GarbledLine,
                "Unable To Synchronize Data With USNO"},
    FailureCase{"nist_one_marker_only", [](ContextRig &r) { r.feedService(NistService(), 0s, 1); }, CallFailure::GarbledLine,
                "Unable To Synchronize Data With NIST"},
    FailureCase{"nist_month_13", [](ContextRig &r) { r.feedService(NistService(), 0s, 1000, BadNist); }, CallFailure::GarbledLine,
                "Unable To Synchronize Data With NIST"},
    FailureCase{"usno_line_for_nist", [](ContextRig &r) { r.feedService(UsnoService(), 0s); }, CallFailure::GarbledLine,
                "Unable To Synchronize Data With NIST"},
    FailureCase{"nist_line_for_usno", [](ContextRig &r) {
                    r.ctx.timeSettings.useUsno = True;
                    r.feedService(NistService(), 0s);
                }, CallFailure::GarbledLine, "Unable To Synchronize Data With USNO"}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

// A busy line whose hang-up the modem never confirms: the call tells both,
// the failure it ended with and that the line may still be open.
TEST(SyncSession, AnUnconfirmedHangupStaysOnTheCallsRecord)
{
    ContextRig rig;
    rig.modem.dialOutcome = ScriptedModem::Dial::Busy;
    rig.modem.onCommand = [&](const QByteArray &line) {
        if (line.startsWith("ATD"))
            rig.modem.silent = true;
    };

    const CallOutcome call = RunSyncSession(rig.ctx);

    ASSERT_EQ(rig.view.messages.size(), 2) << rig.view.messages.join('|').toStdString();
    EXPECT_TRUE(rig.view.messages[0].startsWith("Modem Did Not Respond To Hangup Command."));
    EXPECT_EQ(call.failure, CallFailure::Busy);
    EXPECT_EQ(call.message, "Busy");
    EXPECT_TRUE(call.hangupUnconfirmed);
}

TEST(SyncSession, RefusedLineLeavesNoTimeCode)
{
    ContextRig rig;
    rig.ctx.session.timeCode = "stale";
    rig.feedService(NistService(), 0s, 1000, BadNist);
    RunSyncSession(rig.ctx);
    EXPECT_TRUE(rig.ctx.session.timeCode.isEmpty());
}

// The service's lines as a noisy telephone line spoils some of them: noise
// before a line (marker characters among it), a stray marker inside it, its
// marker lost, a line break lost.
std::function<QByteArray(const QDateTime &)> NoisyLines(const TimeService &service, unsigned seed)
{
    auto random = std::make_shared<std::mt19937>(seed);
    return [&service, random](const QDateTime &utc) {
        const auto pick = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(*random);
        };
        QByteArray line = ContextRig::ServiceLine(service, utc);
        // The marker: NIST's ends the line, USNO's has its CR LF after it.
        const qsizetype marker = line.lastIndexOf(service.markerBytes[0]);
        switch (pick(0, 5)) {
        case 0:
            for (int n = pick(1, 6); n > 0; --n)
                line.prepend(n % 3 == 0 ? (pick(0, 1) ? '*' : '#') : char(pick(0x21, 0x7e)));
            break;
        case 1: line[pick(2, int(marker) - 4)] = pick(0, 1) ? '*' : '#'; break;
        case 2: line.remove(marker, 1); break;
        case 3: line.remove(line.indexOf(pick(0, 1) ? '\r' : '\n'), 1); break;
        default: break;
        }
        return line;
    };
}

// Whatever the noise, a call reports the right second or fails with the
// service's message.
TEST(SyncSession, OnANoisyLineEveryCallIsRightOrFails)
{
    for (const TimeService *service : {&NistService(), &UsnoService()}) {
        int received = 0;
        for (unsigned seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(testing::Message() << service->name << " seed " << seed);
            ContextRig rig;
            rig.chooseService(*service);
            rig.feedService(*service, 2250ms, 1000, NoisyLines(*service, seed));

            RunSyncSession(rig.ctx);

            if (rig.ctx.session.state != StateReceived) {
                EXPECT_EQ(rig.view.messages, QStringList{service->failureMessage});
                continue;
            }
            ++received;
            const ReceivedTime &got = rig.ctx.session.received;
            EXPECT_EQ(ToUtcTime(got.markerUtc) - got.systemAtMarker, 2250ms);
            EXPECT_EQ(got.decodedDateTime,
                      QDateTime(got.markerUtc.date(), got.markerUtc.time(), Qt::UTC).addSecs(-5 * 3600));
        }
        // Noise spares enough lines for half the calls or more, though it
        // spoils two seconds in three and most of its faults the next
        // second too, and a call's time needs several seconds that agree.
        EXPECT_GE(received, 30);
    }
}

struct HangupCase {
    const char *name;
    QString status; // the Hangup click comes this long after this status shows
    MonoTime after;
    std::function<void(ContextRig &)> script;
};

void PrintTo(const HangupCase &c, std::ostream *os)
{
    *os << c.name;
}

class HangupDuringWait : public ::testing::TestWithParam<HangupCase> {};

TEST_P(HangupDuringWait, EndsWith35WithoutAMessage)
{
    const HangupCase &c = GetParam();
    ContextRig rig;
    if (c.script)
        c.script(rig);
    bool clicked = false;
    ToolbarRow rowAfterClick{};
    rig.view.onStatus[c.status] = [&] {
        rig.time.after(c.after, [&] {
            clicked = true;
            CancelSyncSession(rig.ctx);
            rowAfterClick = rig.view.toolbar;
        });
    };

    const CallOutcome call = RunSyncSession(rig.ctx);

    ASSERT_TRUE(clicked);
    EXPECT_TRUE(rig.view.messages.isEmpty()) << rig.view.messages.join('|').toStdString();
    // Nothing shown, yet the call's record and the console name it.
    EXPECT_EQ(call.failure, CallFailure::Cancelled);
    EXPECT_EQ(call.message, "Session Cancelled");
    EXPECT_FALSE(call.hangupUnconfirmed);
    // While the session unwinds no second Dial (and no Exit) can start.
    EXPECT_EQ(rowAfterClick, ToolbarRowFor(StateUserHangup));
    EXPECT_EQ(rig.view.states, (QList<SessionState>{StateRunning, StateUserHangup, StateFailed}));
    EXPECT_EQ(rig.ctx.session.state, StateFailed);
    EXPECT_FALSE(rig.ctx.session.failed);
    EXPECT_EQ(rig.view.status, "Offline");
    EXPECT_EQ(rig.view.toolbar, kIdleRow);
    EXPECT_TRUE(rig.view.receivedTime.isEmpty());
    EXPECT_FALSE(rig.port.portOpen()) << rig.port.log.join('\n').toStdString();
    EXPECT_FALSE(rig.ctx.clockTickTimer.isActive());
}

INSTANTIATE_TEST_SUITE_P(Waits, HangupDuringWait,
                         ::testing::Values(HangupCase{"probe", "Inititalizing Modem", 10ms, {}},
                                           HangupCase{"pause_before_init", "Inititalizing Modem", 1s, {}},
                                           HangupCase{"wait_for_init_ok", "Inititalizing Modem", 4s,
                                                      [](ContextRig &r) { r.modem.replies["AT&F2L0"] = ""; }},
                                           HangupCase{"pause_before_dial", "Dialing", 1s, {}},
                                           HangupCase{"pause_after_dial", "Dialing", 3s, {}},
                                           HangupCase{"wait_for_connect", "Connecting", 5s, {}},
                                           HangupCase{"first_marker", "Synchronizing", 5s, {}},
                                           HangupCase{"second_marker", "Synchronizing", 8s,
                                                      [](ContextRig &r) {
                                                          r.feedService(NistService(), 0s, 1);
                                                      }},
                                           HangupCase{"usno_second_marker", "Synchronizing", 8s,
                                                      [](ContextRig &r) {
                                                          r.ctx.timeSettings.useUsno = True;
                                                          r.feedService(UsnoService(), 0s, 1);
                                                      }}),
                         [](const auto &info) { return std::string(info.param.name); });

// A USB modem pulled out closes the port under the session; a Hangup in the
// pause that follows must still stop the session, once, and warn that the
// line could not be hung up.
TEST(SyncSession, HangupAfterThePortVanishedEndsTheSessionOnce)
{
    for (const char *status : {"Inititalizing Modem", "Dialing"}) {
        SCOPED_TRACE(status);
        ContextRig rig;
        ToolbarRow rowAfterClick{};
        rig.view.onStatus[status] = [&] {
            rig.time.after(500ms, [&] { rig.port.vanish(); });
            rig.time.after(1s, [&] {
                CancelSyncSession(rig.ctx);
                rowAfterClick = rig.view.toolbar;
            });
        };

        const CallOutcome call = RunSyncSession(rig.ctx);

        EXPECT_EQ(rig.view.messages,
                  QStringList{
                      "Modem Did Not Respond To Hangup Command.  Please Verify That Disconnection Was "
                      "Completed In Order To Avoid Extensive Long Distance Charges"});
        EXPECT_EQ(call.failure, CallFailure::HangupUnconfirmed);
        EXPECT_EQ(call.message, rig.view.messages.value(0));
        EXPECT_TRUE(call.hangupUnconfirmed);
        EXPECT_EQ(rowAfterClick, ToolbarRowFor(StateUserHangup));
        EXPECT_EQ(rig.view.states, (QList<SessionState>{StateRunning, StateUserHangup, StateFailed}));
        EXPECT_EQ(rig.ctx.session.state, StateFailed);
        EXPECT_EQ(rig.ctx.session.failed, 0);
        EXPECT_EQ(rig.view.status, "Offline");
        EXPECT_EQ(rig.view.toolbar, kIdleRow);
    }
}

TEST(SyncSession, HangupInTwentyStopsTheTickAndKeepsTheCode)
{
    ContextRig rig;
    rig.feedService(NistService(), 0s);
    RunSyncSession(rig.ctx);
    ASSERT_EQ(rig.ctx.session.state, StateReceived);
    rig.view.receivedTime = "shown";
    rig.view.systemTime = "shown";

    CancelSyncSession(rig.ctx);

    EXPECT_EQ(rig.ctx.session.state, StateReceived);
    EXPECT_TRUE(rig.ctx.session.failed);
    EXPECT_EQ(rig.view.toolbar, kIdleRow);
    EXPECT_EQ(rig.view.states.last(), 99);
    EXPECT_EQ(rig.view.status, "Offline");
    EXPECT_TRUE(rig.view.receivedTime.isEmpty());
    EXPECT_TRUE(rig.view.systemTime.isEmpty());
    EXPECT_FALSE(rig.ctx.clockTickTimer.isActive());
    EXPECT_TRUE(rig.view.messages.isEmpty());

    // The next Dial clears the flag and runs again.
    RunSyncSession(rig.ctx);
    EXPECT_EQ(rig.ctx.session.state, StateReceived);
    EXPECT_FALSE(rig.ctx.session.failed);
}

TEST(SyncSession, DialAfterUpdateKeepsTheTickAndReplacesTheReceivedTime)
{
    ContextRig rig;
    rig.feedService(NistService(), 0s);
    RunSyncSession(rig.ctx);
    ASSERT_EQ(rig.ctx.session.state, StateReceived);
    const QDateTime firstMarker = rig.ctx.session.received.markerUtc;
    rig.ctx.session.state = StateClockSet; // as Update leaves it
    UpdateToolbar(rig.ctx.devices.view, rig.ctx.session);

    // A tick while the new session runs shows no received time.
    rig.view.onStatus["Connecting"] = [&] {
        ClockTick(rig.ctx);
        EXPECT_EQ(rig.ctx.session.state, StateRunning);
        EXPECT_TRUE(rig.view.receivedTime.isEmpty());
        EXPECT_FALSE(rig.view.systemTime.isEmpty());
        EXPECT_TRUE(rig.ctx.clockTickTimer.isActive());
    };
    rig.time.advance(100s);
    RunSyncSession(rig.ctx);

    EXPECT_EQ(rig.ctx.session.state, StateReceived);
    EXPECT_TRUE(rig.ctx.clockTickTimer.isActive());
    EXPECT_GE(firstMarker.secsTo(rig.ctx.session.received.markerUtc), 100);
    EXPECT_EQ(rig.ctx.session.received.decodedDateTime,
              QDateTime(rig.ctx.session.received.markerUtc.date(), rig.ctx.session.received.markerUtc.time(),
                        Qt::UTC)
                  .addSecs(-5 * 3600));
}

TEST(SyncSession, FailedSessionAfterUpdateLeavesTheEarlierTickRunning)
{
    ContextRig rig;
    rig.feedService(NistService(), 0s);
    RunSyncSession(rig.ctx);
    const QDateTime decoded = rig.ctx.session.received.decodedDateTime;
    const auto arrival = rig.ctx.session.received.markerArrival;
    rig.ctx.session.state = StateClockSet;
    rig.modem.dialOutcome = ScriptedModem::Dial::Busy;

    RunSyncSession(rig.ctx);

    EXPECT_EQ(rig.ctx.session.state, StateFailed);
    EXPECT_TRUE(rig.ctx.clockTickTimer.isActive());
    EXPECT_EQ(rig.ctx.session.received.decodedDateTime, decoded);
    EXPECT_EQ(rig.ctx.session.received.markerArrival, arrival);
    ClockTick(rig.ctx);
    EXPECT_TRUE(rig.view.receivedTime.isEmpty());
}

} // namespace
