#include "contextrig.h"
#include "onelineedit.h"
#include "quietoptionsdialog.h"
#include "settingsfile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace tocksmith::test {
namespace {

namespace controls = optionsdialog::controls;

// Answers the next modal message box when the event loop next runs, after
// letting the test look at it.
void answerNextBox(QMessageBox::StandardButton button, std::function<void(QMessageBox &)> inspect = {})
{
    QTimer::singleShot(0, [button, inspect] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box is open";
            return;
        }
        if (inspect)
            inspect(*box);
        box->button(button)->click();
    });
}

// A modem on port 2 that echoes a string together with its answer.
class OptionsDialogTest : public ::testing::Test, public ContextRig {
protected:
    OptionsDialogTest()
    {
        ctx.settingsDir = dir.path();
        modem.portNumber = 2;
        modem.echoWithReply = true;
    }

    template <typename W>
    static W *child(QWidget &form, const char *name)
    {
        W *w = form.findChild<W *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(QWidget &form, const char *name) { child<QAbstractButton>(form, name)->click(); }
    static bool checked(QWidget &form, const char *name)
    {
        return child<QAbstractButton>(form, name)->isChecked();
    }
    static QString text(QWidget &form, const char *name) { return child<QLineEdit>(form, name)->text(); }

    // The settings file as saved (primary if there is one, else secondary).
    QByteArray savedFile() const
    {
        for (const char *name : {kPrimarySettingsName, kSecondarySettingsName}) {
            QFile file(QDir(dir.path()).filePath(QLatin1String(name)));
            if (file.open(QIODevice::ReadOnly))
                return file.readAll();
        }
        return {};
    }
    bool anyFileSaved() const { return !QDir(dir.path()).entryList(QDir::Files).isEmpty(); }

    QTemporaryDir dir;
};

TEST_F(OptionsDialogTest, OpensOnAutoConfigureShowingTheBuiltInValues)
{
    QuietOptionsDialog form(ctx);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(form.size(), QSize(370, 342));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    auto *tabs = child<QTabWidget>(form, controls::Tabs);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("&Time"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("&Modem"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Auto Configure"));
    EXPECT_EQ(tabs->currentIndex(), 2);

    EXPECT_EQ(child<QComboBox>(form, controls::Zone)->currentText(), QStringLiteral("Eastern"));
    EXPECT_FALSE(checked(form, controls::DaylightSaving));
    EXPECT_TRUE(checked(form, controls::Nist));
    EXPECT_FALSE(checked(form, controls::Usno));
    EXPECT_EQ(text(form, controls::Phone), QStringLiteral("1-303-494-4774"));
    EXPECT_TRUE(checked(form, controls::Tone));
    EXPECT_FALSE(checked(form, controls::Pulse));
    EXPECT_EQ(text(form, controls::InitString), QStringLiteral("AT&F2L0"));
    EXPECT_EQ(text(form, controls::HangupString), QStringLiteral("~~~+++~~~ATH"));
    EXPECT_EQ(text(form, controls::PortSettings), QStringLiteral("9600,n,8,1"));
    EXPECT_TRUE(checked(form, controls::AutoPort));
    EXPECT_EQ(text(form, controls::StartPort), QStringLiteral("1"));
    EXPECT_EQ(text(form, controls::Progress), QString());
    EXPECT_FALSE(checked(form, controls::ForceStartPort));
    EXPECT_EQ(child<QListWidget>(form, controls::Strings)->count(), 0);
    EXPECT_EQ(child<QListWidget>(form, controls::Speeds)->count(), 0);
    EXPECT_EQ(form.autoConfig().pendingValues(), False);
    EXPECT_EQ(form.autoConfig().foundPort(), 0);

    form.show();
    const QPoint off = form.frameGeometry().center() - form.screen()->geometry().center();
    EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
}

struct Place {
    const char *name;
    int page;                     // -1 outside the tab control or inside a frame
    int left, top, width, height; // twips
    const char *caption;
};

// Every control where the dialog's drawing puts it: on a page relative to
// the tab control, in a frame relative to the frame, elsewhere to the window.
TEST_F(OptionsDialogTest, ControlsSitWhereTheTwipsSay)
{
    const Place places[] = {
        {controls::Ok, -1, 840, 4560, 1095, 375, "&OK"},
        {controls::Cancel, -1, 2040, 4560, 1095, 375, "&Cancel"},
        {controls::Defaults, -1, 3240, 4560, 1335, 375, "&Defaults"},
        {controls::Tabs, -1, 120, 120, 5295, 4215, nullptr},
        {controls::ZoneLabel, 0, 645, 825, 990, 255, "Time Zone:"},
        {controls::Zone, 0, 1710, 765, 1815, 315, nullptr},
        {controls::DaylightSaving, 0, 615, 1335, 2175, 375, "Daylight Savings Time"},
        {controls::SourceFrame, 0, 480, 2040, 4215, 1455, "Source"},
        {controls::Usno, -1, 120, 375, 1215, 255, "USNO"},
        {controls::Nist, -1, 120, 600, 975, 255, "NIST"},
        {controls::Tf583, -1, 1605, 375, 2295, 255, "PTB (TF.583)"},
        {controls::PhoneLabel, -1, 120, 960, 1335, 255, "Phone Number:"},
        {controls::Phone, -1, 1605, 930, 2295, 285, nullptr},
        {controls::DialFrame, 1, 240, 600, 1455, 975, "Dial"},
        {controls::Tone, -1, 225, 255, 975, 255, "Tone"},
        {controls::Pulse, -1, 225, 600, 975, 255, "Pulse"},
        {controls::InitStringLabel, 1, 1920, 720, 735, 255, "Init String:"},
        {controls::InitString, 1, 3120, 720, 1935, 285, nullptr},
        {controls::HangupLabel, 1, 1920, 1080, 615, 255, "Hangup:"},
        {controls::HangupString, 1, 3120, 1080, 1935, 285, nullptr},
        {controls::PortSettingsLabel, 1, 1920, 1440, 1095, 255, "Port Settings:"},
        {controls::PortSettings, 1, 3120, 1440, 1935, 285, nullptr},
        {controls::PortFrame, 1, 240, 1920, 1455, 1815, "&Com Port"},
        {controls::ComPort1, -1, 240, 240, 852, 252, "Com1"},
        {controls::ComPort2, -1, 240, 555, 852, 252, "Com2"},
        {controls::ComPort3, -1, 240, 840, 852, 252, "Com3"},
        {controls::ComPort4, -1, 240, 1155, 852, 252, "Com4"},
        {controls::AutoPort, -1, 240, 1455, 855, 255, "Auto"},
        {controls::Instructions, 2, 240, 480, 4695, 855,
         "Click the Auto-Configure button to locate modem and test initialization strings.  When test "
         "complete, choose a rate and an Init string, then click the Apply button."},
        {controls::Progress, 2, 240, 1440, 4815, 285, nullptr},
        {controls::Speeds, 2, 240, 1800, 2295, 1230, nullptr},
        {controls::Strings, 2, 2760, 1800, 2295, 1230, nullptr},
        {controls::StartPortLabel, 2, 240, 3270, 975, 255, "Comm Port:"},
        {controls::StartPort, 2, 1440, 3240, 1095, 285, nullptr},
        {controls::ForceStartPort, 2, 2760, 3240, 2295, 255, "Force Starting Comm Port"},
        {controls::AutoConfigure, 2, 960, 3720, 1575, 375, "Auto-Configure"},
        {controls::Apply, 2, 2640, 3720, 1575, 375, "&Apply"},
    };
    QuietOptionsDialog form(ctx);
    form.show();
    auto *tabs = child<QTabWidget>(form, controls::Tabs);
    auto px = [](int twips) { return qRound(twips / 15.0); };
    for (const Place &p : places) {
        SCOPED_TRACE(p.name);
        if (p.page >= 0) {
            tabs->setCurrentIndex(p.page);
            QApplication::processEvents();
        }
        auto *w = child<QWidget>(form, p.name);
        ASSERT_NE(w, nullptr);
        const QPoint topLeft = p.page >= 0 ? w->mapTo(tabs, QPoint(0, 0)) : w->pos();
        const QRect expected(px(p.left), px(p.top), px(p.width), px(p.height));
        if (qobject_cast<QLabel *>(w)) {
            // A label may be widened to show its whole caption.
            EXPECT_EQ(topLeft, expected.topLeft());
            EXPECT_EQ(w->height(), expected.height());
            EXPECT_GE(w->width(), expected.width());
        } else {
            EXPECT_EQ(QRect(topLeft, w->size()), expected);
        }
        if (!p.caption)
            continue;
        QString caption;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            caption = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            caption = l->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            caption = g->title();
        EXPECT_EQ(caption, QLatin1String(p.caption));
    }
}

// The names the dialog's controls were drawn with stay their object names;
// the constants the tests use must not drift from them.
TEST_F(OptionsDialogTest, ControlsKeepTheirOriginalObjectNames)
{
    const struct {
        const char *constant;
        const char *original;
    } names[] = {
        // clang-format off
        {controls::Ok, "Command2"},       {controls::Cancel, "Command3"},
        {controls::Defaults, "Command4"}, {controls::Tabs, "SSTab1"},
        {controls::Zone, "Combo1"},       {controls::DaylightSaving, "Check3"},
        {controls::Usno, "Option7"},      {controls::Nist, "Option6"},
        {controls::Phone, "Text4"},       {controls::Tone, "Option4"},
        {controls::Pulse, "Option5"},     {controls::InitString, "Text1"},
        {controls::HangupString, "Text2"}, {controls::PortSettings, "Text5"},
        {controls::AutoPort, "Option8"},  {controls::ComPort1, "ComPort1"},
        {controls::ComPort4, "ComPort4"}, {controls::Progress, "Text6"},
        {controls::Speeds, "List2"},      {controls::Strings, "List1"},
        {controls::StartPort, "Text7"},   {controls::ForceStartPort, "Check1"},
        {controls::AutoConfigure, "Command1"}, {controls::Apply, "Command6"},
        // clang-format on
    };
    QuietOptionsDialog form(ctx);
    EXPECT_EQ(form.objectName(), QStringLiteral("Form2"));
    for (const auto &n : names) {
        EXPECT_STREQ(n.constant, n.original);
        EXPECT_NE(form.findChild<QWidget *>(QLatin1String(n.original)), nullptr) << n.original;
    }
}

struct ZoneCase {
    int offset;
    const char *entry; // nullptr: no entry shows
};

TEST_F(OptionsDialogTest, ZoneEntriesStandForOffsetsBothWays)
{
    const ZoneCase cases[] = {
        {-12, "Greenwich  -12"}, {-5, "Eastern"},        {-3, "Greenwich   -3"}, {0, "Greenwich    0"},
        {1, "Greenwich  +1"},    {11, "Greenwich  +11"}, {12, nullptr},          {-13, nullptr},
    };
    for (const ZoneCase &c : cases) {
        SCOPED_TRACE(c.offset);
        ctx.timeSettings.zoneOffset = qint16(c.offset);
        {
            QuietOptionsDialog form(ctx);
            auto *combo = child<QComboBox>(form, controls::Zone);
            ASSERT_EQ(combo->count(), 24);
            if (c.entry) {
                EXPECT_EQ(combo->currentText(), QLatin1String(c.entry));
                EXPECT_EQ(combo->currentData().toInt(), c.offset);
            } else {
                EXPECT_EQ(combo->currentIndex(), -1);
            }
            click(form, controls::Ok);
        }
        // OK stores the entry's offset; with no entry the offset is kept.
        EXPECT_EQ(ctx.timeSettings.zoneOffset, c.offset);
        if (!c.entry)
            continue;
        ctx.timeSettings.zoneOffset = 3;
        QuietOptionsDialog form(ctx);
        auto *combo = child<QComboBox>(form, controls::Zone);
        combo->setCurrentIndex(combo->findText(QLatin1String(c.entry)));
        click(form, controls::Ok);
        EXPECT_EQ(ctx.timeSettings.zoneOffset, c.offset);
    }
}

TEST_F(OptionsDialogTest, PortChoiceShownAndStored)
{
    const auto &options = controls::PortOptions;
    for (int comPort : {0, 1, 2, 3, 4, 7, -1}) {
        SCOPED_TRACE(comPort);
        ctx.modemSettings.comPort = qint16(comPort);
        QuietOptionsDialog form(ctx);
        for (int n = 0; n <= 4; ++n)
            EXPECT_EQ(checked(form, options[n]), n == comPort) << options[n];
        click(form, controls::Ok);
        // Outside 0-4 nothing is selected, and OK keeps the value.
        EXPECT_EQ(ctx.modemSettings.comPort, comPort);
    }
    QuietOptionsDialog form(ctx);
    click(form, controls::ComPort3);
    click(form, controls::Ok);
    EXPECT_EQ(ctx.modemSettings.comPort, 3);
}

TEST_F(OptionsDialogTest, SourceClicksPutTheServiceNumberInThePhoneBox)
{
    ctx.timeSettings.nistPhoneNumber = QStringLiteral("1-303-000-0001");
    ctx.timeSettings.usnoPhoneNumber = QStringLiteral("1-202-000-0002");
    QuietOptionsDialog form(ctx);
    auto *phone = child<QLineEdit>(form, controls::Phone);
    EXPECT_EQ(phone->text(), QStringLiteral("1-303-494-4774")); // phoneNumber, not nistPhoneNumber
    phone->setText(QStringLiteral("555"));
    click(form, controls::Usno);
    EXPECT_EQ(phone->text(), QStringLiteral("1-202-000-0002"));
    phone->setText(QStringLiteral("555"));
    click(form, controls::Nist);
    EXPECT_EQ(phone->text(), QStringLiteral("1-303-000-0001"));
}

TEST_F(OptionsDialogTest, DefaultsFillTheControlsButNotTheRecords)
{
    for (VbBool usno : {False, True}) {
        SCOPED_TRACE(usno);
        ModemSettings &m = ctx.modemSettings;
        TimeSettings &t = ctx.timeSettings;
        t.zoneOffset = 2;
        t.zoneOffsetDefault = -8;
        t.daylightSaving = 0;
        t.daylightSavingDefault = 1;
        t.useUsno = usno == True ? False : True;
        t.useUsnoDefault = usno;
        t.phoneNumber = QStringLiteral("123");
        t.phoneNumberDefault = QStringLiteral("999-never-shown");
        m.toneDialling = True;
        m.toneDiallingDefault = False;
        m.initString = QStringLiteral("ATX1");
        m.initStringDefault = QStringLiteral("ATZ");
        m.hangupString = QStringLiteral("ATH");
        m.hangupStringDefault = QStringLiteral("+++ATH0");
        m.portSettings = QStringLiteral("1200,n,8,1");
        m.portSettingsDefault = QStringLiteral("2400,e,7,1");
        m.comPort = 1;
        m.comPortDefault = 4;
        const ModemSettings modemBefore = m;
        const TimeSettings timeBefore = t;

        QuietOptionsDialog form(ctx);
        form.autoConfig().setPendingValues(True);
        click(form, controls::Defaults);
        EXPECT_EQ(child<QComboBox>(form, controls::Zone)->currentText(), QStringLiteral("Pacific"));
        EXPECT_TRUE(checked(form, controls::DaylightSaving));
        EXPECT_EQ(checked(form, controls::Usno), usno == True);
        EXPECT_EQ(checked(form, controls::Nist), usno != True);
        EXPECT_EQ(text(form, controls::Phone), usno == True ? t.usnoPhoneNumber : t.nistPhoneNumber);
        EXPECT_TRUE(checked(form, controls::Pulse));
        EXPECT_EQ(text(form, controls::InitString), QStringLiteral("ATZ"));
        EXPECT_EQ(text(form, controls::HangupString), QStringLiteral("+++ATH0"));
        EXPECT_EQ(text(form, controls::PortSettings), QStringLiteral("2400,e,7,1"));
        EXPECT_TRUE(checked(form, controls::ComPort4));
        EXPECT_EQ(form.autoConfig().pendingValues(), False);
        EXPECT_EQ(m, modemBefore);
        EXPECT_EQ(t, timeBefore);

        // Then Cancel: nothing written anywhere.
        form.show();
        click(form, controls::Cancel);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(m, modemBefore);
        EXPECT_EQ(t, timeBefore);
        EXPECT_FALSE(anyFileSaved());
    }
}

TEST_F(OptionsDialogTest, DefaultsWithAPortOutsideTheRangeLeaveThePortOptions)
{
    ctx.modemSettings.comPort = 2;
    ctx.modemSettings.comPortDefault = 9;
    QuietOptionsDialog form(ctx);
    click(form, controls::Defaults);
    EXPECT_TRUE(checked(form, controls::ComPort2));
}

TEST_F(OptionsDialogTest, OkWritesTheControlsAndSavesTheFile)
{
    ModemSettings &m = ctx.modemSettings;
    m.modemValue1 = 7;
    m.modemValue2 = 8;
    m.modemValue3 = 9;
    m.modemValue4 = 10;
    m.modemValue4Default = 45;
    ctx.timeSettings.daylightSaving = 1;

    QuietOptionsDialog form(ctx);
    form.show();
    EXPECT_TRUE(checked(form, controls::DaylightSaving));
    child<QComboBox>(form, controls::Zone)->setCurrentIndex(0);
    click(form, controls::DaylightSaving);
    click(form, controls::Usno);
    click(form, controls::Pulse);
    child<QLineEdit>(form, controls::InitString)->setText(QStringLiteral("AT&F1"));
    child<QLineEdit>(form, controls::HangupString)->setText(QString()); // stored as typed, empty too
    child<QLineEdit>(form, controls::PortSettings)->setText(QStringLiteral("19200,n,8,1"));
    click(form, controls::ComPort2);
    click(form, controls::Ok);

    EXPECT_EQ(form.result(), QDialog::Accepted);
    const TimeSettings &t = ctx.timeSettings;
    EXPECT_EQ(t.zoneOffset, -12);
    EXPECT_EQ(t.daylightSaving, 0);
    EXPECT_EQ(t.useUsno, True);
    EXPECT_EQ(t.phoneNumber, QStringLiteral("1-202-653-0351"));
    EXPECT_EQ(m.toneDialling, False);
    EXPECT_EQ(m.modemValue1, 1);
    EXPECT_EQ(m.modemValue2, 0);
    EXPECT_EQ(m.modemValue3, 1);
    EXPECT_EQ(m.modemValue4, 45);
    EXPECT_EQ(m.initString, QStringLiteral("AT&F1"));
    EXPECT_EQ(m.hangupString, QString());
    EXPECT_EQ(m.portSettings, QStringLiteral("19200,n,8,1"));
    EXPECT_EQ(m.comPort, 2);
    EXPECT_EQ(savedFile(), SettingsFileBytes(m, t));
}

TEST_F(OptionsDialogTest, OkWithoutChangesStillSavesAndResetsTheModemValues)
{
    ctx.modemSettings.modemValue1 = -3;
    ctx.modemSettings.modemValue4 = 0;
    ModemSettings expectedModem = ctx.modemSettings;
    expectedModem.modemValue1 = 1;
    expectedModem.modemValue4 = 60;
    const TimeSettings expectedTime = ctx.timeSettings;

    QuietOptionsDialog form(ctx);
    click(form, controls::Ok);
    EXPECT_EQ(ctx.modemSettings, expectedModem);
    EXPECT_EQ(ctx.timeSettings, expectedTime);
    EXPECT_EQ(savedFile(), SettingsFileBytes(expectedModem, expectedTime));
}

TEST_F(OptionsDialogTest, OkSaysWhenTheSaveFailedAndKeepsTheValues)
{
    // A settings folder that has gone makes the save fail.
    ctx.settingsDir = QDir(dir.path()).filePath(QStringLiteral("gone"));
    QuietOptionsDialog form(ctx);
    child<QLineEdit>(form, controls::Phone)->setText(QStringLiteral("1-555-0100"));
    click(form, controls::Ok);

    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ctx.timeSettings.phoneNumber, QStringLiteral("1-555-0100"));
    ASSERT_EQ(form.messages.size(), 1);
    const QString prefix = QStringLiteral("The settings could not be saved to ")
        + QDir::toNativeSeparators(QDir(ctx.settingsDir).filePath(QLatin1String(kSecondarySettingsName)))
        + QStringLiteral(": ");
    EXPECT_TRUE(form.messages[0].startsWith(prefix)) << form.messages[0].toStdString();
    EXPECT_GT(form.messages[0].size(), prefix.size()) << "the reason is given";
    EXPECT_FALSE(anyFileSaved());
}

TEST_F(OptionsDialogTest, DaylightSavingOtherThan0Or1ShowsClearAndOkStores0)
{
    ctx.timeSettings.daylightSaving = 2;
    QuietOptionsDialog form(ctx);
    EXPECT_FALSE(checked(form, controls::DaylightSaving));
    click(form, controls::Ok);
    EXPECT_EQ(ctx.timeSettings.daylightSaving, 0);
}

// A line end in a text box would shift every later line of the file.
TEST_F(OptionsDialogTest, TextBoxesHoldOneLine)
{
    const std::function<void(QLineEdit *, const QString &)> ways[] = {
        [](QLineEdit *e, const QString &s) { e->setText(s); },
        [](QLineEdit *e, const QString &s) {
            e->clear();
            e->insert(s);
        },
        [](QLineEdit *e, const QString &s) {
            QApplication::clipboard()->setText(s);
            e->clear();
            e->paste();
        },
    };
    for (const auto &enter : ways) {
        QuietOptionsDialog form(ctx);
        for (const char *name : {controls::InitString, controls::HangupString, controls::PortSettings,
                                 controls::Progress, controls::StartPort})
            enter(child<QLineEdit>(form, name), QStringLiteral("AT&F\r\nAT\rZ\n"));
        // The number box takes dial characters only.
        enter(child<QLineEdit>(form, controls::Phone), QStringLiteral("1-303\r\n494\r4774\n"));
        for (const char *name : {controls::InitString, controls::HangupString, controls::PortSettings,
                                 controls::Progress, controls::StartPort})
            EXPECT_EQ(text(form, name), QStringLiteral("AT&FATZ")) << name;
        EXPECT_EQ(text(form, controls::Phone), QStringLiteral("1-3034944774"));
        click(form, controls::Ok);
        const QByteArray file = savedFile();
        EXPECT_EQ(file.count('\n'), 28);
        EXPECT_EQ(file.count('\r'), 28);
        EXPECT_EQ(ctx.modemSettings.initString, QStringLiteral("AT&FATZ"));
    }
}

// A number pasted from a web page must be dialled as shown; a character the
// file cannot hold is turned down rather than stored as "?".
TEST_F(OptionsDialogTest, TextBoxesTakeLookAlikesAsPlainCharactersAndRefuseTheRest)
{
    QuietOptionsDialog form(ctx);
    auto *phone = child<OneLineEdit>(form, controls::Phone);
    QSignalSpy refused(phone, &OneLineEdit::characterRefused);

    QApplication::clipboard()->setText(QStringLiteral("1\u2011303\u2013494\u00A04774"));
    phone->clear();
    phone->paste();
    EXPECT_EQ(phone->text(), QStringLiteral("1-303-494 4774"));
    EXPECT_EQ(phone->cursorPosition(), phone->text().size());

    // A paste that brings one character with no plain form is refused whole.
    QApplication::clipboard()->setText(QStringLiteral("\u2013\u0663"));
    phone->paste();
    EXPECT_EQ(phone->text(), QStringLiteral("1-303-494 4774"));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("\u0663"));

    // Typed one at a time.
    for (const QChar c : QStringLiteral("\u2212\u20AC9")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(phone, &press);
    }
    EXPECT_EQ(phone->text(), QStringLiteral("1-303-494 4774-9"));
    EXPECT_EQ(refused.count(), 2);

    child<OneLineEdit>(form, controls::InitString)->insert(QStringLiteral("AT\uFF06F"));
    click(form, controls::Ok);
    EXPECT_EQ(ctx.timeSettings.phoneNumber, QStringLiteral("1-303-494 4774-9"));
    EXPECT_EQ(ctx.modemSettings.initString, QStringLiteral("AT&F2L0AT&F"));
}

// The number box holds what a modem dials: a character the modem would take
// as a command, or as the end of the command line, is refused with a beep
// and a tip, typed or pasted, and the number stays as it was.
TEST_F(OptionsDialogTest, ThePhoneNumberTakesDialCharactersOnly)
{
    const struct {
        const char *name;
        QString entered;
        QString typedShows; // pasted, a refused number leaves the box empty
        QString refused;    // the first character refused, if any
    } cases[] = {
        {"digits, blanks and dashes", QStringLiteral("1 303 494-4774"), QStringLiteral("1 303 494-4774"), {}},
        {"every dial sign", QStringLiteral("9W,*70#@!T(303)P+1"), QStringLiteral("9W,*70#@!T(303)P+1"), {}},
        {"look-alikes become dial characters",
         QStringLiteral("1\u2013303\u00A0494\uFF14774"),
         QStringLiteral("1-303 4944774"),
         {}},
        {"a semicolon", QStringLiteral("555-0123;"), QStringLiteral("555-0123"), QStringLiteral(";")},
        {"a letter command", QStringLiteral("5550123 ATH"), QStringLiteral("5550123 T"), QStringLiteral("A")},
        {"a lower-case wait", QStringLiteral("9w5550123"), QStringLiteral("95550123"), QStringLiteral("w")},
        {"an extension", QStringLiteral("555-0123 x12"), QStringLiteral("555-0123 12"), QStringLiteral("x")},
    };
    for (const auto &c : cases) {
        for (const bool paste : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (paste ? ", pasted" : ", typed"));
            QuietOptionsDialog form(ctx);
            auto *phone = child<OneLineEdit>(form, controls::Phone);
            phone->clear();
            QSignalSpy refused(phone, &OneLineEdit::characterRefused);
            if (paste) {
                QApplication::clipboard()->setText(c.entered);
                phone->paste();
            } else {
                for (const QChar ch : c.entered) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                    QApplication::sendEvent(phone, &press);
                }
            }
            if (c.refused.isEmpty()) {
                EXPECT_EQ(phone->text(), c.typedShows);
                EXPECT_EQ(refused.count(), 0);
                continue;
            }
            EXPECT_EQ(phone->text(), paste ? QString() : c.typedShows);
            ASSERT_GE(refused.count(), 1);
            EXPECT_EQ(refused.at(0).at(0).toString(), c.refused);
        }
    }
}

// The pending-values question after a run whose results were not applied.
class PendingQuestion : public OptionsDialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PendingQuestion, AnsweredYesTakesTheSelectedResultsOverAndNoLeavesTheControls)
{
    const bool yes = GetParam();
    QuietOptionsDialog form(ctx);
    form.show();
    click(form, controls::AutoConfigure);
    ASSERT_EQ(form.autoConfig().pendingValues(), True);
    child<QListWidget>(form, controls::Speeds)->setCurrentRow(1);
    child<QListWidget>(form, controls::Strings)->setCurrentRow(2);

    bool asked = false;
    answerNextBox(yes ? QMessageBox::Yes : QMessageBox::No, [&](QMessageBox &box) {
        asked = true;
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Warning"));
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.text(),
                  QStringLiteral("Auto-Configure has chosen new values (but you did not "
                                 "hit Apply).  Do you want the new values to take effect?"));
        EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Yes));
    });
    click(form, controls::Ok);
    EXPECT_TRUE(asked);

    const ModemSettings &m = ctx.modemSettings;
    if (yes) {
        EXPECT_EQ(m.portSettings, QStringLiteral("2400,n,8,1"));
        EXPECT_EQ(m.initString, QStringLiteral("AT&F&C1&D2&Q0&K4"));
        EXPECT_EQ(m.comPort, 2);
    } else {
        EXPECT_EQ(m.portSettings, QStringLiteral("9600,n,8,1"));
        EXPECT_EQ(m.initString, QStringLiteral("AT&F2L0"));
        EXPECT_EQ(m.comPort, 0);
    }
    EXPECT_EQ(savedFile(), SettingsFileBytes(m, ctx.timeSettings));
}

INSTANTIATE_TEST_SUITE_P(Answers, PendingQuestion, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Yes" : "No"; });

TEST_F(OptionsDialogTest, ApplyThenOkAsksNothing)
{
    QuietOptionsDialog form(ctx);
    form.show();
    click(form, controls::AutoConfigure);
    click(form, controls::Apply);
    EXPECT_EQ(child<QTabWidget>(form, controls::Tabs)->currentIndex(), 1);
    EXPECT_EQ(text(form, controls::PortSettings), QStringLiteral("9600,n,8,1"));
    EXPECT_TRUE(checked(form, controls::ComPort2));
    // A question here would block until the test times out.
    click(form, controls::Ok);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ctx.modemSettings.comPort, 2);
}

TEST_F(OptionsDialogTest, DuringARunTheButtonsAreOffThePointerBusyAndTheDialogStays)
{
    QuietOptionsDialog form(ctx);
    form.show();
    bool looked = false;
    time.after(std::chrono::seconds(2), [&] {
        looked = true;
        for (const char *name :
             {controls::AutoConfigure, controls::Apply, controls::Ok, controls::Cancel, controls::Defaults})
            EXPECT_FALSE(child<QPushButton>(form, name)->isEnabled()) << name;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        form.reject(); // Escape or the window manager's close
        EXPECT_TRUE(form.isVisible());
    });
    click(form, controls::AutoConfigure);
    EXPECT_TRUE(looked);
    for (const char *name :
         {controls::AutoConfigure, controls::Apply, controls::Ok, controls::Cancel, controls::Defaults})
        EXPECT_TRUE(child<QPushButton>(form, name)->isEnabled()) << name;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(text(form, controls::Progress), QStringLiteral("Testing Complete"));
    // Lists keep their entries for the rest of the showing; a new showing
    // starts empty.
    EXPECT_EQ(child<QListWidget>(form, controls::Speeds)->count(), 3);
    QuietOptionsDialog next(ctx);
    EXPECT_EQ(child<QListWidget>(next, controls::Speeds)->count(), 0);
}

TEST_F(OptionsDialogTest, ProgramMessagesAreTitledTocksmithWithOkAlone)
{
    OptionsDialog form(ctx);
    bool shown = false;
    answerNextBox(QMessageBox::Ok, [&](QMessageBox &box) {
        shown = true;
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Tocksmith"));
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box.text(), QStringLiteral("Select A Transmission Speed"));
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
    });
    click(form, controls::Apply);
    EXPECT_TRUE(shown);
}

#ifdef Q_OS_LINUX
// The user sees which device each port number stands for: a COMn link in
// the settings folder, else the fixed device.
TEST_F(OptionsDialogTest, PortTipsNameTheDevices)
{
    const QString link = QDir(dir.path()).filePath(QStringLiteral("COM2"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    QuietOptionsDialog form(ctx);
    EXPECT_EQ(child<QWidget>(form, controls::ComPort1)->toolTip(), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(child<QWidget>(form, controls::ComPort2)->toolTip(), link);
    EXPECT_EQ(child<QWidget>(form, controls::ComPort4)->toolTip(), QStringLiteral("/dev/ttyS3"));
    const QString portMap = child<QWidget>(form, controls::StartPort)->toolTip();
    EXPECT_TRUE(portMap.contains(QStringLiteral("2: ") + link)) << portMap.toStdString();
    EXPECT_TRUE(portMap.contains(QStringLiteral("9: /dev/ttyUSB2"))) << portMap.toStdString();
}
#elif defined(Q_OS_WIN)
// On Windows port n is COMn, and the tips say so.
TEST_F(OptionsDialogTest, PortTipsNameTheDevices)
{
    QuietOptionsDialog form(ctx);
    EXPECT_EQ(child<QWidget>(form, controls::ComPort1)->toolTip(), QStringLiteral("COM1"));
    EXPECT_EQ(child<QWidget>(form, controls::ComPort4)->toolTip(), QStringLiteral("COM4"));
    const QString portMap = child<QWidget>(form, controls::StartPort)->toolTip();
    EXPECT_TRUE(portMap.startsWith(QStringLiteral("1: COM1\n"))) << portMap.toStdString();
    EXPECT_TRUE(portMap.endsWith(QStringLiteral("9: COM9"))) << portMap.toStdString();
}
#endif

} // namespace
} // namespace tocksmith::test
