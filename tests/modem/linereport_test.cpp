// The modem's report of the line after the hang-up of a call that
// connected: read up to its OK; ERROR, silence or a report without its end
// cost under a second on the scripted clock and change nothing else of the
// hang-up; a call the user hung up, or a hang-up driven alone, does not ask.
#include "contextrig.h"
#include "linediagnostics.h"
#include "modemlink.h"
#include "scriptedmodem.h"
#include "sessionstate.h"

#include <gtest/gtest.h>

#include <optional>

namespace tocksmith::test {
namespace {

using namespace std::chrono_literals;

constexpr qint64 kLeastCostMs = 1000;
const QByteArray kReport = "\r\nDIAG <2A4D3263 0=10 10=15 11=C 12=46 17=5A 32=1 60=51>\r\n";

struct Hangup {
    QByteArray lineReport;
    std::optional<qint64> askedAtMs; // when AT#UD went out
    qint64 doneAtMs = 0;
    QStringList events;
    bool failed = true;
    bool portOpen = true;
};

// A call connected on the scripted modem, then hung up as a session does.
// `later` comes 100 ms after the question, in a read of its own.
Hangup HangUpConnected(const std::function<void(ScriptedModem &)> &script, bool begunBySession = true,
                       bool byUser = false, const QByteArray &later = {})
{
    ContextRig rig;
    rig.ctx.modemSettings.hangupString = QStringLiteral("~+++~ATH");
    if (begunBySession)
        rig.ctx.session.beginCall();
    InitialiseModem(rig.ctx);
    DialService(rig.ctx);
    EXPECT_TRUE(rig.modem.connected());
    script(rig.modem);
    Hangup out;
    rig.modem.onCommand = [&](const QByteArray &line) {
        if (line != "AT#UD")
            return;
        out.askedAtMs = rig.nowMs();
        if (!later.isEmpty())
            rig.time.after(std::chrono::milliseconds(100), [&rig, later] { rig.port.receive(later); });
    };
    rig.view.events.clear();
    if (byUser)
        HangUpByUser(rig.ctx);
    else
        HangUpAfterSession(rig.ctx);
    out.lineReport = rig.ctx.session.lineReport;
    out.doneAtMs = rig.nowMs();
    out.events = rig.view.events;
    out.failed = rig.ctx.session.failed;
    out.portOpen = rig.port.portOpen();
    return out;
}

TEST(LineReport, ReadAfterTheHangUpWithinASecondWhateverTheModemAnswers)
{
    const QStringList plainHangup{QStringLiteral("status:Disconnecting"), QStringLiteral("status:Offline")};
    const struct {
        const char *name;
        std::function<void(ScriptedModem &)> script;
        std::optional<int> roundTripMs; // none: no report kept
        QByteArray later = {};          // what comes after the first answer
    } cases[] = {
        {"a report, then OK", [](ScriptedModem &m) { m.replies["AT#UD"] = kReport + "\r\nOK\r\n"; }, 90},
        {"ERROR: no such command", [](ScriptedModem &m) { m.refused = {"AT#UD"}; }, std::nullopt},
        {"OK alone", [](ScriptedModem &) {}, std::nullopt},
        // The hang-up's last OK came late, after the question was asked.
        {"a late OK of the command before, then the report",
         [](ScriptedModem &m) { m.replies["AT#UD"] = "\r\nOK\r\n"; }, 90, kReport + "\r\nOK\r\n"},
        {"silence", [](ScriptedModem &m) { m.replies["AT#UD"] = ""; }, std::nullopt},
        // Kept as far as it came: each line is whole.
        {"a report without its OK", [](ScriptedModem &m) { m.replies["AT#UD"] = kReport; }, 90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Hangup hangup = HangUpConnected(c.script, true, false, c.later);
        ASSERT_TRUE(hangup.askedAtMs);
        EXPECT_LT(hangup.doneAtMs - *hangup.askedAtMs, kLeastCostMs);
        const std::optional<LineDiagnostics> report = ParseLineDiagnostics(hangup.lineReport);
        EXPECT_EQ(report.has_value(), c.roundTripMs.has_value()) << hangup.lineReport.toStdString();
        if (report && c.roundTripMs) {
            EXPECT_EQ(report->roundTripDelayMs, c.roundTripMs);
            EXPECT_EQ(report->terminationCause, 0x51);
        }
        EXPECT_EQ(hangup.events, plainHangup);
        EXPECT_FALSE(hangup.failed);
        EXPECT_FALSE(hangup.portOpen);
    }
}

TEST(LineReport, NotAskedWhenTheUserHangsUpOrTheHangUpIsDrivenAlone)
{
    const auto reports = [](ScriptedModem &m) { m.replies["AT#UD"] = kReport + "\r\nOK\r\n"; };
    EXPECT_FALSE(HangUpConnected(reports, /*begunBySession=*/false).askedAtMs);
    const Hangup byUser = HangUpConnected(reports, true, /*byUser=*/true);
    EXPECT_FALSE(byUser.askedAtMs);
    EXPECT_TRUE(byUser.lineReport.isEmpty());
}

} // namespace
} // namespace tocksmith::test
