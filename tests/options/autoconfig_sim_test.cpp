// Auto-configuration through the options dialog against the modem simulator,
// whose pseudo-terminal is linked as COM2 in a temporary settings folder.
// Every other port number is a dangling link there, so the search never
// touches a real serial device of the machine.
#include "contextrig.h"
#include "modemlink.h"
#include "qteventpump.h"
#include "quietoptionsdialog.h"
#include "settingsfile.h"
#include "simprocess.h"
#include "systemserialport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

namespace tocksmith::test {
namespace {

namespace controls = optionsdialog::controls;

QStringList entries(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

class AutoConfigSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (int n = 1; n <= 9; ++n) {
            if (n != 2) {
                ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("absent")),
                                        dir.filePath(QStringLiteral("COM%1").arg(n))));
            }
        }
        SetModemDefaults(ctx.modemSettings);
        SetTimeDefaults(ctx.timeSettings);
        ctx.settingsDir = dir.path();
        port.setSettingsDir(dir.path());
    }

    void startSim(const QStringList &arguments)
    {
        ASSERT_TRUE(sim.start(arguments, dir.filePath(QStringLiteral("COM2"))))
            << sim.errorText().toStdString();
    }

    QTemporaryDir dir;
    QtClock clock;
    QtEventPump pump{clock};
    SystemSerialPort port;
    NoClockSetter noClockSetter;
    NullSessionView noView;
    Context ctx{Devices{port, pump, clock, noClockSetter, noView}};
    SimProcess sim;
};

TEST_F(AutoConfigSimTest, FindsTheModemOnCom2AndApplyThenOkStoresThePair)
{
    startSim({});
    QuietOptionsDialog form(ctx);
    form.show();
    form.findChild<QPushButton *>(controls::AutoConfigure)->click();

    auto *speeds = form.findChild<QListWidget *>(controls::Speeds);
    auto *strings = form.findChild<QListWidget *>(controls::Strings);
    EXPECT_EQ(entries(speeds),
              (QStringList{QStringLiteral("9600,n,8,1"), QStringLiteral("2400,n,8,1"),
                           QStringLiteral("1200,n,8,1")}));
    EXPECT_EQ(form.findChild<QLineEdit *>(controls::StartPort)->text(), QStringLiteral("2"));
    // The simulator takes every string; the ninth ends the run. The current
    // string is the list's first too, and is listed once.
    ASSERT_EQ(strings->count(), 9);
    EXPECT_EQ(strings->item(7)->text(), QStringLiteral("AT&F"));
    EXPECT_EQ(strings->item(8)->text(), QStringLiteral("ATZ"));
    EXPECT_EQ(speeds->currentRow(), 0);
    EXPECT_EQ(strings->currentRow(), 0);
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(form.messages.size(), 1) << form.messages.join(QLatin1Char('|')).toStdString();

    strings->setCurrentRow(5);
    form.findChild<QPushButton *>(controls::Apply)->click();
    EXPECT_EQ(form.findChild<QTabWidget *>(controls::Tabs)->currentIndex(), 1);
    EXPECT_TRUE(form.findChild<QRadioButton *>(controls::ComPort2)->isChecked());
    form.findChild<QPushButton *>(controls::Ok)->click();

    ModemSettings saved;
    TimeSettings savedTime;
    ASSERT_TRUE(LoadSettings(dir.path(), saved, savedTime));
    EXPECT_EQ(saved.portSettings, QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(saved.initString, QStringLiteral("AT&F&C1&D2"));
    EXPECT_EQ(saved.comPort, 2);
}

// A modem whose call connects faster than the TF.583 service answers (the
// simulator told to say so): the run after that call also offers the first
// string held to V.22, both ways, and selects the first.
TEST_F(AutoConfigSimTest, AfterACallTooFastForTf583TheHeldStringsAreOffered)
{
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    startSim({QStringLiteral("--service"), QStringLiteral("tf583"), QStringLiteral("--connect"),
              QStringLiteral("CONNECT 14400"), QStringLiteral("--log"), log});
    ctx.timeSettings.service = QStringLiteral("tf583");
    InitialiseModem(ctx);
    ASSERT_FALSE(ctx.session.failed) << sim.logText().toStdString();
    DialService(ctx);
    ASSERT_FALSE(ctx.session.failed) << sim.logText().toStdString();
    HangUpAfterSession(ctx);
    ASSERT_EQ(ctx.session.connectSpeed, 14400);

    QuietOptionsDialog form(ctx);
    form.show();
    form.findChild<QPushButton *>(controls::AutoConfigure)->click();

    auto *strings = form.findChild<QListWidget *>(controls::Strings);
    const QStringList listed = entries(strings);
    ASSERT_EQ(listed.size(), 11) << listed.join(u'|').toStdString();
    EXPECT_EQ(listed.mid(9), (QStringList{QStringLiteral("AT&F2L0+MS=V22"), QStringLiteral("AT&F2L0B0")}));
    EXPECT_EQ(strings->currentRow(), 9);
    EXPECT_TRUE(sim.logText().contains(QStringLiteral("command AT&F2L0+MS=V22")))
        << sim.logText().toStdString();
    EXPECT_FALSE(port.portOpen());
}

struct SpeedCase {
    const char *name;
    const char *answerSpeeds;
    QStringList listed;
    bool stringsTested;
};

void PrintTo(const SpeedCase &c, std::ostream *os)
{
    *os << c.name;
}

class AutoConfigSimSpeeds : public AutoConfigSimTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(AutoConfigSimSpeeds, OnlyTheLastSpeedDecides)
{
    const SpeedCase &c = GetParam();
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    startSim(
        {QStringLiteral("--answer-speeds"), QLatin1String(c.answerSpeeds), QStringLiteral("--log"), log});
    QuietOptionsDialog form(ctx);
    form.show();
    form.findChild<QPushButton *>(controls::AutoConfigure)->click();

    EXPECT_EQ(entries(form.findChild<QListWidget *>(controls::Speeds)), c.listed);
    const int accepted = form.findChild<QListWidget *>(controls::Strings)->count();
    if (c.stringsTested) {
        EXPECT_EQ(accepted, 9);
        EXPECT_EQ(form.messages.size(), 1);
    } else {
        EXPECT_EQ(accepted, 0);
        EXPECT_FALSE(sim.logText().contains(QStringLiteral("AT&F2L0"))) << sim.logText().toStdString();
        EXPECT_EQ(form.messages.value(1), QStringLiteral("Unable To Find Modem, Check Connections."));
    }
    EXPECT_TRUE(form.findChild<QPushButton *>(controls::Ok)->isEnabled());
    EXPECT_FALSE(port.portOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoConfigSimSpeeds,
    ::testing::Values(SpeedCase{"Not1200",
                                "9600,2400",
                                {QStringLiteral("9600,n,8,1"), QStringLiteral("2400,n,8,1")},
                                false},
                      SpeedCase{"Only1200", "1200", {QStringLiteral("1200,n,8,1")}, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tocksmith::test
