#include "onelineedit.h"

#include "settingstext.h"

#include <QApplication>
#include <QToolTip>
#include <QValidator>
#include <functional>

namespace tocksmith {

namespace {

// Maps the look-alikes as the text changes, and turns down a change that
// brings a character with no plain form: the line edit then undoes it, a
// paste as a whole.
class SettingsTextValidator final : public QValidator {
public:
    SettingsTextValidator(std::function<void(const QString &)> onRefused, QObject *parent)
        : QValidator(parent),
          m_onRefused(std::move(onRefused))
    {
    }

    State validate(QString &input, int &pos) const override
    {
        const SettingsText mapped = ToSettingsText(input);
        if (mapped.refusedAt >= 0) {
            const qsizetype at = mapped.refusedAt;
            const bool pair = input.at(at).isHighSurrogate() && at + 1 < input.size();
            m_onRefused(input.mid(at, pair ? 2 : 1));
            return Invalid;
        }
        if (mapped.text != input) {
            pos = int(ToSettingsText(input.left(pos)).text.size());
            input = mapped.text;
        }
        return Acceptable;
    }

private:
    std::function<void(const QString &)> m_onRefused;
};

} // namespace

OneLineEdit::OneLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new SettingsTextValidator([this](const QString &c) { refuse(c); }, this));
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

void OneLineEdit::refuse(const QString &character)
{
    QApplication::beep();
    QToolTip::showText(mapToGlobal(cursorRect().bottomLeft()),
                       QStringLiteral("\u201C%1\u201D cannot be kept in the settings: use plain letters, "
                                      "digits and signs.")
                           .arg(character),
                       this);
    emit characterRefused(character);
}

} // namespace tocksmith
