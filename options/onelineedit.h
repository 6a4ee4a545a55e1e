// A text box that holds one line: line ends typed, pasted or dropped in are
// dropped, so no text can carry one into the line-per-value settings file.
#pragma once

#include <QLineEdit>

namespace tocksmith {

class OneLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit OneLineEdit(QWidget *parent = nullptr);
};

} // namespace tocksmith
