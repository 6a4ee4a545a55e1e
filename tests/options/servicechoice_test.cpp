// The time service chosen in Options → Time: NIST and USNO by the settings
// file's own line, the TF.583 code (PTB and others) by the preferences, so
// that the file keeps its 28 lines and its NIST/USNO line its meaning.
#include "contextrig.h"
#include "preferences.h"
#include "quietoptionsdialog.h"
#include "servicechoice.h"
#include "settingsfile.h"
#include "settingsformat.h"
#include "timeservice.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace tocksmith::test {
namespace {

namespace controls = optionsdialog::controls;

class ServiceChoice : public ::testing::Test, public ContextRig {
protected:
    ServiceChoice() { ctx.settingsDir = dir.path(); }

    QAbstractButton *button(QWidget &form, const char *name)
    {
        auto *b = form.findChild<QAbstractButton *>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    QString phone(QWidget &form)
    {
        return form.findChild<QLineEdit *>(QLatin1String(controls::Phone))->text();
    }
    // The settings file as saved, whichever of its names it took.
    QByteArray settingsBytes() const
    {
        const QByteArray primary = fileBytes(kPrimarySettingsName);
        return primary.isEmpty() ? fileBytes(kSecondarySettingsName) : primary;
    }
    QByteArray fileBytes(const char *name) const
    {
        QFile file(dir.filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // What the next start reads: the settings file, then the preferences.
    TimeSettings reloaded() const
    {
        test::InertDevices freshDevices;
        Context fresh{freshDevices.devices()};
        fresh.settingsDir = dir.path();
        SetModemDefaults(fresh.modemSettings);
        SetTimeDefaults(fresh.timeSettings);
        EXPECT_TRUE(LoadSettings(fresh.settingsDir, fresh.modemSettings, fresh.timeSettings));
        ApplyPreferences(fresh, LoadPreferences(fresh.settingsDir));
        return fresh.timeSettings;
    }

    QTemporaryDir dir;
};

TEST_F(ServiceChoice, Tf583IsKeptInThePreferencesAndTheFileKeepsItsLines)
{
    ctx.timeSettings.useUsno = True;
    ctx.timeSettings.phoneNumber = ctx.timeSettings.usnoPhoneNumber;
    {
        QuietOptionsDialog form(ctx);
        EXPECT_TRUE(button(form, controls::Usno)->isChecked());
        EXPECT_EQ(button(form, controls::Tf583)->text(), QStringLiteral("PTB (TF.583)"));
        button(form, controls::Tf583)->click();
        EXPECT_FALSE(button(form, controls::Usno)->isChecked());
        EXPECT_EQ(phone(form), QStringLiteral("+49 531 512038"));
        button(form, controls::Ok)->click();
    }
    EXPECT_EQ(ctx.timeSettings.service, QStringLiteral("tf583"));
    EXPECT_EQ(&ServiceFor(ctx.timeSettings), &Tf583Service());
    // The file's line still says USNO, as an older version reads it; the
    // choice of TF.583 is the preferences'.
    EXPECT_EQ(ctx.timeSettings.useUsno, True);
    const QByteArray settings = settingsBytes();
    EXPECT_EQ(settings, SettingsFileBytes(ctx.modemSettings, ctx.timeSettings));
    EXPECT_EQ(settings.count("\r\n"), 28);
    EXPECT_TRUE(fileBytes(kPreferencesName).contains("Service=tf583")) << fileBytes(kPreferencesName).data();
    const TimeSettings next = reloaded();
    EXPECT_EQ(&ServiceFor(next), &Tf583Service());
    EXPECT_EQ(next.phoneNumber, QStringLiteral("+49 531 512038"));

    // Shown again as chosen; NIST chosen instead unsets the preference.
    {
        QuietOptionsDialog form(ctx);
        EXPECT_TRUE(button(form, controls::Tf583)->isChecked());
        EXPECT_FALSE(button(form, controls::Nist)->isChecked());
        button(form, controls::Nist)->click();
        EXPECT_EQ(phone(form), ctx.timeSettings.nistPhoneNumber);
        button(form, controls::Ok)->click();
    }
    EXPECT_EQ(ctx.timeSettings.useUsno, False);
    EXPECT_TRUE(ctx.timeSettings.service.isEmpty());
    EXPECT_FALSE(fileBytes(kPreferencesName).contains("Service")) << fileBytes(kPreferencesName).data();
    EXPECT_EQ(&ServiceFor(reloaded()), &NistService());
}

// Defaults show the built-in service, which the file's line names; Cancel
// keeps the choice as it was.
TEST_F(ServiceChoice, DefaultsAndCancelLeaveThePreferenceAlone)
{
    ctx.timeSettings.service = QStringLiteral("tf583");
    QuietOptionsDialog form(ctx);
    button(form, controls::Defaults)->click();
    EXPECT_TRUE(button(form, controls::Nist)->isChecked());
    EXPECT_FALSE(button(form, controls::Tf583)->isChecked());
    button(form, controls::Cancel)->click();
    EXPECT_EQ(ctx.timeSettings.service, QStringLiteral("tf583"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QLatin1String(kPreferencesName))));
}

// How the file's line and the preference's key change when another option
// is chosen: a service the line names clears the key, one it cannot name
// leaves the line, and a choice left as it was keeps both, a later
// version's key included.
TEST(ChooseService, TheLineAndTheKeyChooseTheOptionShown)
{
    const struct {
        const char *name;
        bool useUsno;
        const char *key;
        const TimeService &chosen;
        bool useUsnoAfter;
        const char *keyAfter;
    } cases[] = {
        {"nist to usno", false, "", UsnoService(), true, ""},
        {"usno to tf583", true, "", Tf583Service(), true, "tf583"},
        {"tf583 to nist", true, "tf583", NistService(), false, ""},
        {"tf583 to the usno its line names", true, "tf583", UsnoService(), true, ""},
        {"tf583 kept, any case", false, "TF583", Tf583Service(), false, "TF583"},
        {"a later version's key, unchanged", false, "later", NistService(), false, "later"},
        {"a later version's key, tf583 chosen", false, "later", Tf583Service(), false, "tf583"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool useUsno = c.useUsno;
        QString key = QLatin1String(c.key);
        ChooseService(c.chosen, useUsno, key);
        EXPECT_EQ(useUsno, c.useUsnoAfter);
        EXPECT_EQ(key, QLatin1String(c.keyAfter));
        EXPECT_EQ(&ServiceChosen(useUsno, key), &c.chosen);
    }
}

} // namespace
} // namespace tocksmith::test
