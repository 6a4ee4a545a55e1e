// Auto-configuration for a modem that starts too fast for its service: once
// a call's CONNECT has named a speed above what the chosen service answers,
// the run also offers the first string it accepted held to the service's
// line ("+MS=V22" or "B0" for TF.583, Bell 212A for NIST and USNO) and
// selects the first of those the modem takes.
#include "autoconfig.h"
#include "contextrig.h"
#include "modemlink.h"
#include "pageview.h"

#include <gtest/gtest.h>

namespace tocksmith::test {
namespace {

// The strings a modem that takes everything is offered with the built-in
// initString, before any held one.
const int kPlainStrings = 9;

class AutoConfigHold : public ::testing::Test, public ContextRig {
protected:
    AutoConfigHold()
    {
        modem.portNumber = 2;
        modem.echoWithReply = true;
    }

    // One call as the session makes it, up to its hang-up.
    void call()
    {
        InitialiseModem(ctx);
        ASSERT_FALSE(ctx.session.failed);
        DialService(ctx);
        ASSERT_FALSE(ctx.session.failed);
        HangUpAfterSession(ctx);
    }

    QStringList heldOffered() const { return page.stringList.mid(kPlainStrings); }

    PageView page;
    AutoConfig config{ctx, page};
};

struct HoldCase {
    const char *name;
    const char *service;
    const char *connect; // nullptr: no call before the run
    QStringList held;    // offered after the plain strings
};

void PrintTo(const HoldCase &c, std::ostream *os)
{
    *os << c.name;
}

class HoldCases : public AutoConfigHold, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldCases, OffersHeldStringsOnlyAfterACallTooFastForTheService)
{
    const HoldCase &c = GetParam();
    ctx.timeSettings.service = QLatin1String(c.service);
    if (c.connect) {
        modem.connectText = c.connect;
        call();
    }

    config.run();

    ASSERT_EQ(page.stringList.size(), kPlainStrings + c.held.size())
        << page.stringList.join('|').toStdString();
    EXPECT_EQ(heldOffered(), c.held);
    EXPECT_EQ(page.stringSelected, c.held.isEmpty() ? 0 : kPlainStrings);
    EXPECT_EQ(page.messages.size(), 1) << page.messages.join('|').toStdString();
    EXPECT_EQ(page.progress, QStringLiteral("Testing Complete"));
    EXPECT_FALSE(port.portOpen());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Calls, HoldCases, ::testing::Values(
    HoldCase{"tf583_too_fast", "tf583", "CONNECT 14400", {"AT&F2L0+MS=V22", "AT&F2L0B0"}},
    HoldCase{"tf583_reliable_link_named", "tf583", "CONNECT 2400/REL", {"AT&F2L0+MS=V22", "AT&F2L0B0"}},
    HoldCase{"tf583_at_its_speed", "tf583", "CONNECT 1200", {}},
    HoldCase{"tf583_no_call_yet", "tf583", nullptr, {}},
    HoldCase{"tf583_speed_not_named", "tf583", "CONNECT", {}},
    HoldCase{"usno_too_fast", "usno", "CONNECT 2400", {"AT&F2L0+MS=B212", "AT&F2L0B1"}},
    HoldCase{"nist_at_its_speed", "nist", "CONNECT 9600", {}},
    HoldCase{"nist_too_fast", "nist", "CONNECT 14400", {"AT&F2L0+MS=B212", "AT&F2L0B1"}}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(AutoConfigHold, AHoldTheModemRefusesIsNotOffered)
{
    ctx.timeSettings.service = QStringLiteral("tf583");
    modem.connectText = "CONNECT 14400";
    call();
    modem.refuses = [](const QByteArray &line) { return line.contains("+MS"); };

    config.run();

    EXPECT_EQ(heldOffered(), QStringList{"AT&F2L0B0"});
    EXPECT_EQ(page.stringSelected, kPlainStrings);
}

// A command after an extended one on the same line needs the ';' between
// them; a hold the string already has is not added twice.
TEST_F(AutoConfigHold, HeldStringsStayValidCommandLines)
{
    ctx.timeSettings.service = QStringLiteral("tf583");
    modem.connectText = "CONNECT 14400";
    call();
    const struct {
        const char *initString;
        QStringList held;
    } cases[] = {
        {"AT&F+FCLASS=0", {"AT&F+FCLASS=0;+MS=V22", "AT&F+FCLASS=0;B0"}},
        {"AT&F+MS=V22", {"AT&F+MS=V22;B0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.initString);
        page.stringList.clear();
        ctx.modemSettings.initString = QLatin1String(c.initString);
        config.run();
        EXPECT_EQ(page.stringList.mid(kPlainStrings), c.held);
    }
}

// The whole way: a fast call, the held string applied, and the next call
// connects at the service's speed, after which nothing more is offered.
TEST_F(AutoConfigHold, TheAppliedHoldBringsTheNextCallToTheServicesSpeed)
{
    ctx.timeSettings.service = QStringLiteral("tf583");
    // The modem starts fast unless its last initialisation held it to V.22.
    modem.onCommand = [this](const QByteArray &line) {
        if (line.startsWith("AT&") || line.startsWith("ATZ") || line.startsWith("ATQ"))
            modem.connectText = line.contains("+MS=V22") ? "CONNECT 1200" : "CONNECT 14400";
    };
    call();
    EXPECT_EQ(ctx.session.connectSpeed, 14400);

    config.run();
    ASSERT_EQ(page.stringSelected, kPlainStrings);
    config.apply();
    EXPECT_EQ(page.initString, QStringLiteral("AT&F2L0+MS=V22"));
    ctx.modemSettings.initString = page.initString;
    ctx.modemSettings.comPort = 2;

    call();
    EXPECT_EQ(ctx.session.connectSpeed, 1200);
    EXPECT_TRUE(modem.commands.contains("AT&F2L0+MS=V22"));
    page.stringList.clear();
    config.run();
    EXPECT_EQ(page.stringList.size(), kPlainStrings);
}

} // namespace
} // namespace tocksmith::test
