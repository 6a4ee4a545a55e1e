// A text box that holds one line of text the settings file can keep: line
// ends typed, pasted or dropped in are dropped, so no text can carry one into
// the line-per-value settings file; look-alikes of plain characters become
// those characters as they come in, and an edit that brings any other
// character outside Latin-1 is refused with a beep and a tip (see
// ToSettingsText). A box for a telephone number refuses, the same way, any
// character a modem cannot dial (see IsDialCharacter).
#pragma once

#include <QLineEdit>

namespace tocksmith {

class OneLineEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Content {
        Text,        // anything the settings file can hold
        DialNumber,  // and of that, only what a modem dials
        DialNumbers, // numbers as DialNumber, with ";" between them
    };

    explicit OneLineEdit(QWidget *parent = nullptr, Content content = Content::Text);

signals:
    // An edit was refused because of this character.
    void characterRefused(const QString &character);

private:
    void refuse(const QString &character, const QString &tip);
};

} // namespace tocksmith
