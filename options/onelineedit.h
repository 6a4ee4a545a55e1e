// A text box that holds one line of text the settings file can keep: line
// ends typed, pasted or dropped in are dropped, so no text can carry one into
// the line-per-value settings file; look-alikes of plain characters become
// those characters as they come in, and an edit that brings any other
// character outside Latin-1 is refused with a beep and a tip (see
// ToSettingsText).
#pragma once

#include <QLineEdit>

namespace tocksmith {

class OneLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit OneLineEdit(QWidget *parent = nullptr);

signals:
    // An edit was refused because of this character.
    void characterRefused(const QString &character);

private:
    void refuse(const QString &character);
};

} // namespace tocksmith
