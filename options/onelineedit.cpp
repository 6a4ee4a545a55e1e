#include "onelineedit.h"

#include "dialnumber.h"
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
    using OnRefused = std::function<void(const QString &character, OneLineEdit::Content why)>;

    SettingsTextValidator(OneLineEdit::Content content, OnRefused onRefused, QObject *parent)
        : QValidator(parent),
          m_content(content),
          m_onRefused(std::move(onRefused))
    {
    }

    State validate(QString &input, int &pos) const override
    {
        const SettingsText mapped = ToSettingsText(input);
        if (mapped.refusedAt >= 0) {
            const qsizetype at = mapped.refusedAt;
            const bool pair = input.at(at).isHighSurrogate() && at + 1 < input.size();
            m_onRefused(input.mid(at, pair ? 2 : 1), OneLineEdit::Content::Text);
            return Invalid;
        }
        if (m_content != OneLineEdit::Content::Text) {
            // Line ends pass: the box drops them as they come.
            const bool separated = m_content == OneLineEdit::Content::DialNumbers;
            for (const QChar c : mapped.text) {
                if (!IsDialCharacter(c) && c != QLatin1Char('\r') && c != QLatin1Char('\n')
                    && !(separated && c == QLatin1Char(';'))) {
                    m_onRefused(QString(c), OneLineEdit::Content::DialNumber);
                    return Invalid;
                }
            }
        }
        if (mapped.text != input) {
            pos = int(ToSettingsText(input.left(pos)).text.size());
            input = mapped.text;
        }
        return Acceptable;
    }

private:
    OneLineEdit::Content m_content;
    OnRefused m_onRefused;
};

} // namespace

OneLineEdit::OneLineEdit(QWidget *parent, Content content)
    : QLineEdit(parent)
{
    setValidator(new SettingsTextValidator(
        content,
        [this](const QString &c, Content why) {
            if (why == Content::DialNumber)
                refuse(c,
                       QStringLiteral("%1 cannot be dialled: a telephone number holds only %2.")
                           .arg(ShownCharacter(c.at(0)), DialCharactersText()));
            else
                refuse(c,
                       QStringLiteral("\u201C%1\u201D cannot be kept in the settings: use plain letters, "
                                      "digits and signs.")
                           .arg(c));
        },
        this));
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

void OneLineEdit::refuse(const QString &character, const QString &tip)
{
    QApplication::beep();
    QToolTip::showText(mapToGlobal(cursorRect().bottomLeft()), tip, this);
    emit characterRefused(character);
}

} // namespace tocksmith
