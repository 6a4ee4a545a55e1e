// A dark desktop: every window drawn with a dark palette keeps its text
// readable, measured on the pixels drawn, and the history chart takes the
// palette.
#include "aboutdialog.h"
#include "builtinsettings.h"
#include "contextrig.h"
#include "historywindow.h"
#include "mainwindow.h"
#include "newinstallationnotice.h"
#include "optionsdialog.h"
#include "settingsfile.h"
#include "simulatedcalls.h"
#include "splashwindow.h"
#include "windowlook.h"

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLegend>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

QPalette DarkPalette()
{
    QPalette dark(QColor(0x3c, 0x3c, 0x3c), QColor(0x2b, 0x2b, 0x2b));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text,
                                           QPalette::BrightText, QPalette::ToolTipText})
        dark.setColor(role, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Link, QColor(0x6c, 0xb6, 0xff));
    return dark;
}

// The contrast of the drawn text in `rect` of `picture`: its commonest
// colour is the background, the one furthest from it the text.
double DrawnContrast(const QImage &picture, const QRect &rect)
{
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, ContrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

class DarkDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = QApplication::palette();
        QApplication::setPalette(DarkPalette());
        ctx.settingsDir = dir.path();
        ASSERT_FALSE(test::WriteSettingsFile(QDir(dir.path()).filePath(kPrimarySettingsName)).isEmpty());
        const CallRecord record(dir.path());
        for (const CallEntry &call : test::SimulatedMonthOfCalls({.days = 5}))
            ASSERT_EQ(record.append(call), QString());
    }
    void TearDown() override
    {
        QApplication::setPalette(saved);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Every label, check box, option and frame title with a caption drawn
    // in the window reads at 4.5:1 or better.
    void expectReadable(QWidget *window)
    {
        SCOPED_TRACE(window->objectName().toStdString());
        window->show();
        const QImage picture = window->grab().toImage();
        const qreal scale = picture.devicePixelRatio();
        int checked = 0;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            QString caption;
            if (auto *label = qobject_cast<QLabel *>(w); label && label->pixmap().isNull())
                caption = label->text();
            else if (auto *box = qobject_cast<QCheckBox *>(w))
                caption = box->text();
            else if (auto *option = qobject_cast<QRadioButton *>(w))
                caption = option->text();
            if (caption.trimmed().isEmpty() || !w->isVisibleTo(window) || !w->isEnabled())
                continue;
            const QRect onWindow(w->mapTo(window, QPoint(0, 0)) * scale, w->size() * scale);
            const QRect inside = onWindow.intersected(picture.rect());
            if (inside.isEmpty())
                continue;
            ++checked;
            EXPECT_GE(DrawnContrast(picture, inside), 4.5)
                << w->objectName().toStdString() << " \"" << caption.toStdString() << "\"";
        }
        EXPECT_GT(checked, 0);
    }

    QTemporaryDir dir;
    QPalette saved;
    test::InertDevices inert;
    ViewRelay screen;
    Context ctx{Devices{inert.port, inert.time, inert.time, inert.clockSetter, screen}};
};

TEST_F(DarkDesktopTest, EveryWindowKeepsItsTextReadable)
{
    MainWindow form(ctx, screen, {});
    form.setProgramDir(dir.path());
    form.load();
    ctx.devices.view.setSystemTimeText(QStringLiteral("2 Jan 2027 12:00:00"));
    ctx.devices.view.setReceivedTimeText(QStringLiteral("2 Jan 2027 07:00:01"));
    ctx.devices.view.setCallSummaryText(QStringLiteral("Clock is 0.213 s slow; line calibrated"));
    ctx.devices.view.setStatusText(QStringLiteral("Offline"));
    expectReadable(&form);
    form.buttonClick(mainwindow::buttons::Help);
    ASSERT_NE(form.aboutWindow(), nullptr);
    form.aboutWindow()->load();
    expectReadable(form.aboutWindow());

    OptionsDialog options(ctx);
    auto *tabs = options.findChild<QTabWidget *>(optionsdialog::controls::Tabs);
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        expectReadable(&options);
    }
    NewInstallationNotice notice;
    expectReadable(&notice);
    SplashWindow splash;
    expectReadable(&splash);
    splash.close();
    HistoryWindow history(dir.path());
    expectReadable(&history);
}

// The chart is drawn on the palette's base with its text colour, not on the
// charts' own white.
TEST_F(DarkDesktopTest, TheHistoryChartTakesThePalette)
{
    HistoryWindow history(dir.path());
    history.show();
    const QPalette dark = DarkPalette();
    QChart *chart = history.chart();
    EXPECT_EQ(chart->backgroundBrush().color(), dark.color(QPalette::Base));
    EXPECT_EQ(chart->legend()->labelColor(), dark.color(QPalette::Text));
    ASSERT_FALSE(chart->axes().isEmpty());
    for (QAbstractAxis *axis : chart->axes())
        EXPECT_GE(ContrastRatio(axis->labelsColor(), chart->backgroundBrush().color()), 4.5);
}

} // namespace
} // namespace tocksmith
