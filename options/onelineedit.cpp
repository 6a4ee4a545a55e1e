#include "onelineedit.h"

namespace tocksmith {

OneLineEdit::OneLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
            return;
        QString line = text;
        line.remove(QLatin1Char('\r'));
        line.remove(QLatin1Char('\n'));
        const int removedBeforeCursor = int(text.left(cursorPosition()).count(QLatin1Char('\r'))
                                            + text.left(cursorPosition()).count(QLatin1Char('\n')));
        const int cursor = cursorPosition() - removedBeforeCursor;
        setText(line);
        setCursorPosition(cursor);
    });
}

} // namespace tocksmith
