// The windows by keyboard alone and to assistive technology: Tab walks the
// main window and every page of Options in the order they read, each
// command has its key, and every control of every window has a name.
#include "aboutdialog.h"
#include "builtinsettings.h"
#include "contextrig.h"
#include "historywindow.h"
#include "mainwindow.h"
#include "newinstallationnotice.h"
#include "optionsdialog.h"
#include "settingsfile.h"
#include "splashwindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tocksmith {
namespace {

QString AccessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

QString Named(const QWidget *widget)
{
    return widget ? widget->objectName() : QStringLiteral("(none)");
}

// Presses Tab until the focus comes back where it started; the widgets it
// stopped at, in order.
QList<QWidget *> TabWalk(QWidget *window, int most = 60)
{
    QList<QWidget *> walk;
    QWidget *first = QApplication::focusWidget();
    if (!first)
        return walk;
    walk << first;
    for (int i = 0; i < most; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == first || !window->isAncestorOf(now))
            break;
        walk << now;
    }
    return walk;
}

// The page's child that holds `w`: a frame, or the control itself.
QWidget *BlockOn(QWidget *page, QWidget *w)
{
    while (w->parentWidget() && w->parentWidget() != page)
        w = w->parentWidget();
    return w;
}

// `b` comes after `a` as a page reads: below it, or on its row and right of it.
bool ReadsAfter(const QRect &a, const QRect &b)
{
    const bool below = b.top() >= a.bottom() - 2;
    const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
    return below || (sameRow && b.left() > a.left());
}

void Activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ctx.settingsDir = dir.path();
        ASSERT_FALSE(test::WriteSettingsFile(QDir(dir.path()).filePath(kPrimarySettingsName)).isEmpty());
        MainWindowCommands commands;
        commands.dial = [this] { ran << "dial"; };
        commands.update = [this] { ran << "update"; };
        commands.hangup = [this] { ran << "hangup"; };
        commands.options = [this] { ran << "options"; };
        commands.history = [this] { ran << "history"; };
        form = std::make_unique<MainWindow>(ctx, screen, std::move(commands));
        form->setProgramDir(dir.path());
    }
    void TearDown() override
    {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    test::InertDevices inert;
    ViewRelay screen;
    Context ctx{Devices{inert.port, inert.time, inert.time, inert.clockSetter, screen}};
    QStringList ran;
    std::unique_ptr<MainWindow> form;
};

TEST_F(KeyboardTest, TabWalksTheToolbarThenTheHistoryLink)
{
    form->load();
    ASSERT_NO_FATAL_FAILURE(Activate(form.get()));
    // The keyboard starts on Dial: Return at once dials.
    EXPECT_EQ(Named(QApplication::focusWidget()), QStringLiteral("Dial"));

    QStringList walked;
    for (QWidget *w : TabWalk(form.get())) {
        walked << Named(w);
        EXPECT_FALSE(AccessibleName(w).isEmpty()) << Named(w).toStdString();
    }
    // Update is off until a time is received, and Tab passes it by.
    EXPECT_EQ(walked, (QStringList{"Dial", "Hangup", "Options", "Help", "Exit", "LabelHistory"}));

    // The arrows move along the bar, Return presses the button that has the
    // focus.
    form->toolbarButton(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(Named(QApplication::focusWidget()), QStringLiteral("Hangup"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(Named(QApplication::focusWidget()), QStringLiteral("Options"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(Named(QApplication::focusWidget()), QStringLiteral("Dial"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(ran, QStringList{"dial"});
}

TEST_F(KeyboardTest, EveryCommandHasItsKeyAndAButtonThatIsOffIgnoresIt)
{
    form->load();
    ASSERT_NO_FATAL_FAILURE(Activate(form.get()));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList ran;
    } keys[] = {
        {Qt::Key_D, Qt::AltModifier, {"dial"}},
        {Qt::Key_U, Qt::AltModifier, {}}, // Update is off before a call
        {Qt::Key_H, Qt::AltModifier, {"hangup"}},
        {Qt::Key_O, Qt::AltModifier, {"options"}},
        {Qt::Key_H, Qt::ControlModifier, {"history"}},
    };
    for (const auto &k : keys) {
        ran.clear();
        QTest::keyClick(form.get(), k.key, k.modifiers);
        EXPECT_EQ(ran, k.ran) << QKeySequence(k.key | k.modifiers).toString().toStdString();
    }
    // The captions stay the keys; the mnemonic is drawn, not written.
    for (int position = 1; position <= 6; ++position) {
        QToolButton *button = form->toolbarButton(position);
        EXPECT_FALSE(button->text().contains(u'&'));
        EXPECT_EQ(AccessibleName(button), button->text());
    }
    EXPECT_EQ(form->toolbarButton(1)->shortcut(), QKeySequence(QStringLiteral("Alt+D")));
    EXPECT_EQ(form->toolbarButton(6)->shortcut(), QKeySequence(QStringLiteral("Alt+X")));

    QTest::keyClick(form.get(), Qt::Key_F1);
    ASSERT_NE(form->aboutWindow(), nullptr) << "F1 is Help";
    form->aboutWindow()->close();

    if (!QKeySequence::keyBindings(QKeySequence::Quit).isEmpty()) {
        const QKeySequence quit = QKeySequence::keyBindings(QKeySequence::Quit).first();
        QTest::keySequence(form.get(), quit);
        EXPECT_FALSE(form->isVisible()) << "the desktop's Quit is Exit";
    }
}

// Options by keyboard: Tab walks each page in the order it reads (top to
// bottom, left to right within a row), every stop has a name, and every
// control of the page is reached by Tab or, in a group of options, by the
// arrows from the one Tab reaches.
TEST_F(KeyboardTest, TabWalksEveryPageOfOptionsAsItReads)
{
    OptionsDialog dialog(ctx);
    ASSERT_NO_FATAL_FAILURE(Activate(&dialog));
    auto *tabs = dialog.findChild<QTabWidget *>(optionsdialog::controls::Tabs);
    ASSERT_NE(tabs, nullptr);
    for (int page = 0; page < tabs->count(); ++page) {
        SCOPED_TRACE(tabs->tabText(page).toStdString());
        tabs->tabBar()->setFocus(Qt::TabFocusReason);
        while (tabs->currentIndex() > page)
            QTest::keyClick(tabs->tabBar(), Qt::Key_Left);
        while (tabs->currentIndex() < page)
            QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
        ASSERT_EQ(tabs->currentIndex(), page);

        const QList<QWidget *> walk = TabWalk(&dialog);
        ASSERT_FALSE(walk.isEmpty());
        QWidget *current = tabs->currentWidget();
        QWidget *previous = nullptr;
        for (QWidget *w : walk) {
            EXPECT_FALSE(AccessibleName(w).isEmpty()) << Named(w).toStdString();
            if (!current->isAncestorOf(w))
                continue;
            if (previous) {
                // A frame reads as one block among the page's controls, its
                // options in their order within it.
                QWidget *a = BlockOn(current, previous);
                QWidget *b = BlockOn(current, w);
                if (a == b) {
                    a = previous;
                    b = w;
                }
                EXPECT_TRUE(ReadsAfter(a->geometry(), b->geometry()))
                    << Named(w).toStdString() << " after " << Named(previous).toStdString();
            }
            previous = w;
        }
        for (QWidget *control : current->findChildren<QWidget *>()) {
            const bool isControl = qobject_cast<QAbstractButton *>(control)
                || qobject_cast<QLineEdit *>(control) || qobject_cast<QComboBox *>(control)
                || qobject_cast<QListWidget *>(control);
            if (!isControl || !control->isVisibleTo(current) || qobject_cast<QScrollBar *>(control))
                continue;
            bool reached = walk.contains(control);
            if (auto *option = qobject_cast<QRadioButton *>(control)) {
                for (QWidget *w : walk) {
                    auto *other = qobject_cast<QRadioButton *>(w);
                    reached = reached || (other && other->parentWidget() == option->parentWidget());
                }
            }
            EXPECT_TRUE(reached) << Named(control).toStdString() << " is never reached";
        }
    }
    // The dialog's own buttons come after the page.
    QStringList tail;
    for (QWidget *w : TabWalk(&dialog))
        tail << Named(w);
    EXPECT_TRUE(tail.join(u' ').contains(QStringLiteral("Command2 Command3 Command4")))
        << tail.join(u' ').toStdString();
}

// Every control of every window has a name for assistive technology, and
// each caption label names the control beside it.
TEST_F(KeyboardTest, EveryControlOfEveryWindowHasAnAccessibleName)
{
    form->load();
    form->buttonClick(mainwindow::buttons::Help);
    OptionsDialog options(ctx);
    NewInstallationNotice notice;
    SplashWindow splash;
    HistoryWindow history(dir.path());
    QList<QWidget *> windows{form.get(), form->aboutWindow(), &options, &notice, &splash, &history};
    for (QWidget *window : windows) {
        ASSERT_NE(window, nullptr);
        window->show();
        SCOPED_TRACE(Named(window).toStdString());
        EXPECT_FALSE(AccessibleName(window).isEmpty());
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(window) || qobject_cast<QScrollBar *>(w))
                continue;
            const bool isControl = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                || qobject_cast<QComboBox *>(w) || qobject_cast<QListWidget *>(w) || qobject_cast<QLabel *>(w)
                || qobject_cast<QTabBar *>(w);
            if (isControl) {
                EXPECT_FALSE(AccessibleName(w).isEmpty())
                    << Named(w).toStdString() << " " << w->metaObject()->className();
            }
        }
        // A label's buddy takes the label's caption as its name.
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->buddy()) {
                EXPECT_FALSE(AccessibleName(label->buddy()).isEmpty()) << Named(label).toStdString();
            }
        }
    }
    splash.close();
}

} // namespace
} // namespace tocksmith
