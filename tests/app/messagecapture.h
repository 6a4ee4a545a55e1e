// Answers the program's modal message boxes while an action runs, and
// records what each one showed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace tocksmith::test {

struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton;
    QString informativeText; // the reason under the text, if any
};

// Each box is answered with `press` where it has that button, else closed.
template <typename Action>
std::vector<ShownMessage> AnswerMessages(Action action, QMessageBox::StandardButton press = QMessageBox::Ok)
{
    std::vector<ShownMessage> shown;
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&shown, press] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QList<QMessageBox::StandardButton> buttons;
        for (QAbstractButton *b : box->buttons())
            buttons << box->standardButton(b);
        const QMessageBox::StandardButton byDefault =
            box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        shown.push_back(
            {box->windowTitle(), box->text(), box->icon(), buttons, byDefault, box->informativeText()});
        box->button(press) ? box->button(press)->click() : box->reject();
    });
    answer.start();
    action();
    answer.stop();
    return shown;
}

inline void ExpectProgramMessage(const std::vector<ShownMessage> &shown, const QString &text)
{
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, text);
    EXPECT_EQ(shown[0].title, QStringLiteral("Tocksmith"));
    EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown[0].buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
}

} // namespace tocksmith::test
