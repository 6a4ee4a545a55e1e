#include "toolbarbutton.h"

#include <QKeyEvent>
#include <QShortcutEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace tocksmith {

ToolbarButton::ToolbarButton(QWidget *parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

void ToolbarButton::setMnemonic(int index)
{
    m_mnemonic = index;
    const QString caption = text();
    if (index >= 0 && index < caption.size())
        setShortcut(QKeySequence(QStringLiteral("Alt+%1").arg(caption.at(index).toUpper())));
    else
        setShortcut({});
    update();
}

bool ToolbarButton::event(QEvent *event)
{
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent *>(event)->isAmbiguous()) {
        setFocus(Qt::ShortcutFocusReason);
        click();
        return true;
    }
    return QToolButton::event(event);
}

void ToolbarButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Drawn with its mnemonic marked; the button's own text stays the caption.
    if (m_mnemonic >= 0 && m_mnemonic < option.text.size())
        option.text.insert(m_mnemonic, u'&');
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

void ToolbarButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            click();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Along the bar, skipping what cannot be used now.
        if (QWidget *bar = parentWidget()) {
            const QList<ToolbarButton *> row = bar->findChildren<ToolbarButton *>(Qt::FindDirectChildrenOnly);
            const qsizetype at = row.indexOf(this);
            const int step = event->key() == Qt::Key_Right ? 1 : -1;
            for (qsizetype i = at + step; i >= 0 && i < row.size(); i += step) {
                if (row[i]->isEnabled() && row[i]->isVisible()) {
                    row[i]->setFocus(Qt::TabFocusReason);
                    return;
                }
            }
        }
        return;
    default: break;
    }
    QToolButton::keyPressEvent(event);
}

} // namespace tocksmith
