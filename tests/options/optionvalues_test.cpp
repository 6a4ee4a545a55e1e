// The rules behind the Time and Modem pages without any widget: which record
// field each value comes from, what Defaults shows, and what OK keeps.
#include "optionvalues.h"

#include <gtest/gtest.h>

namespace tocksmith {
namespace {

struct Records {
    Records()
    {
        SetModemDefaults(modem);
        SetTimeDefaults(time);
    }
    ModemSettings modem;
    TimeSettings time;
};

TEST(OptionValuesTest, ZoneEntriesCoverMinus12ToPlus11)
{
    const struct {
        int offset;
        int entry;
    } cases[] = {{-12, 0}, {-5, 7}, {0, 12}, {11, 23}, {12, kNoZoneEntry}, {-13, kNoZoneEntry}};
    for (const auto &c : cases)
        EXPECT_EQ(ZoneEntryIndex(c.offset), c.entry) << c.offset;
    EXPECT_EQ(ZoneEntries().at(ZoneEntryIndex(-5)), QStringLiteral("Eastern"));
}

// Showing the records and pressing OK at once changes nothing but what OK
// always resets: the fixed modem values, and a daylight value other than 1.
TEST(OptionValuesTest, OkOnWhatWasShownKeepsTheRecords)
{
    const struct {
        qint16 zoneOffset;
        qint16 daylightSaving;
        qint16 comPort;
        qint16 storedDaylight;
    } cases[] = {
        {-5, 1, 0, 1},
        {11, 0, 4, 0},
        {12, 2, 7, 0}, // an offset and a port no option stands for are kept
        {-13, -1, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoneOffset);
        Records r;
        r.time.zoneOffset = c.zoneOffset;
        r.time.daylightSaving = c.daylightSaving;
        r.time.useUsno = True;
        r.time.phoneNumber = QStringLiteral("555-0100");
        r.modem.toneDialling = False;
        r.modem.comPort = c.comPort;
        r.modem.modemValue1 = 7;
        r.modem.modemValue4 = 0;

        Records expected = r;
        expected.time.daylightSaving = c.storedDaylight;
        expected.modem.modemValue1 = expected.modem.modemValue1Default;
        expected.modem.modemValue4 = expected.modem.modemValue4Default;

        StoreOptionValues(CurrentOptionValues(r.modem, r.time), r.modem, r.time);
        EXPECT_EQ(r.time, expected.time);
        EXPECT_EQ(r.modem, expected.modem);
    }
}

TEST(OptionValuesTest, DefaultsShowTheDefaultServicesOwnNumber)
{
    for (VbBool usno : {False, True}) {
        Records r;
        r.time.useUsnoDefault = usno;
        r.time.phoneNumberDefault = QStringLiteral("never shown");
        r.time.zoneOffsetDefault = 40;
        r.modem.comPortDefault = 9;
        const OptionValues shown = DefaultOptionValues(r.modem, r.time);
        EXPECT_EQ(shown.useUsno, usno == True);
        EXPECT_EQ(shown.phoneNumber, usno == True ? r.time.usnoPhoneNumber : r.time.nistPhoneNumber);
        EXPECT_EQ(shown.zoneEntry, kNoZoneEntry);
        EXPECT_EQ(shown.portOption, kNoPortOption);
    }
}

} // namespace
} // namespace tocksmith
